; orvalo talker: a small 6502 speech program that stands in for Textalker.
;
; It hooks itself into the character output (CSWL), gathers each line, and
; when the carriage return comes says it on the TMS5220 behind $C0A0 as a
; stream of LPC frames. The voice is deliberately simple: every letter,
; digit or sounded mark becomes one or two frames with a vowel-like,
; buzz-like or hiss-like spectrum chosen by a table, blanks become silence.
;
; Memory
;   $0800-$0806  entry trampoline: PHA; LDA $C08B; JMP output. CSWL points
;                here. The LDA makes $D000-$FFFF read RAM, so the break
;                vector at $FFFE leads to the machine's wild-jump trap.
;   $0807-$0809  JMP install. The loader plants JMP $0807 at $BA69.
;   $080A-$0811  settings, one byte each, in the slot order of talker.inc
;   $0812        length of the gathered line
;   $0813-       code, tables and the line buffer (255 bytes); the image is
;                padded to 4 KB and may grow up to $92FF, below the loader.
;   $D000-$E011  stream buffer: the frames of one line, composed before
;                they are sent. RAM there is visible once the trampoline ran;
;                it is not part of the image.
;   $E0-$FF      zero-page work cells.
;   Left alone: $0000-$00DF (CSWL $36-$37, $28-$29), the stack page, $0200-
;   $0203, $9300 up (loader, $9EBD, $AA59, $BA69), $C000-$CFFF (ports).
;
; Input. Every character arrives with bit 7 set; bit 7 is dropped.
;   $0D (carriage return) says the gathered line and empties the buffer; an
;   empty line says nothing and leaves the chip alone. A CR also ends any
;   unfinished Ctrl-E sequence.
;   $05 (Ctrl-E) starts a command: decimal digits, then one letter (lower
;   case folded). Values saturate at 255 and are then capped per command:
;     nP  pitch n (max 63), intonation on    nF  pitch n, flat
;     nV  volume (max 15)                    nD  word delay (max 15)
;     nR  repeat threshold (max 99)          C / E  compressed on / off
;     L / W  letter by letter / words        N / S / A  punctuation modes
;     T   every setting back to its default (24P 12V 0D 99R E W S)
;   A numeric command without digits keeps its value (P and F still pick
;   the pitch mode). Any other byte ends the sequence and is dropped.
;   Other control characters count as blanks. A run of one character longer
;   than the repeat threshold is cut to the threshold (0 keeps every one).
;   The buffer holds 255 characters. When it is full, the next character
;   first has the buffer said as a line of its own (waiting for earlier
;   speech to end), then starts a fresh buffer: such a character runs for as
;   long as the speech takes to stream.
;
; Speech stream (see speech.s). The line is composed into the stream
; buffer, then, once earlier speech has ended, the speak-external command
; and the stream go out, 8 bytes at a time whenever the status shows the FIFO
; 8 bytes or less (16 at first). The stream holds
; two silence frames, the frames of each character, one silence frame, a
; stop frame, zero padding to a whole byte and to at least 9 bytes so that
; the chip starts even on a short line. Each sound is a full frame plus, with
; compression off, a repeat frame. The energy comes from the volume, the
; pitch index is 63 - pitch; with intonation on the last word of a line
; falls, or rises when the line ends with a question mark. Words are
; separated by 2 silence frames (1 compressed) plus the word delay; , ; :
; add 2 more and . ! ? 4 more. Letter mode puts that gap after every
; sound. Punctuation: mode N sounds none, S sounds the symbol marks
; (# $ % & * + / < = > @ [ \ ] ^ _ ` { | } ~) as a short click, A sounds
; every mark. Below A the marks ' " ( ) - are passed over without a gap, so
; don't stays one word; unsounded symbols separate words. The routine
; returns once the stop frame is in the FIFO; the chip finishes on its own.

.include "layout.inc"
.include "talker.inc"

.export settings, line_buf, line_len
.import speak_line

.segment "ZEROPAGE"
saved_char:     .res 1
saved_x:        .res 1
saved_y:        .res 1
escape_open:    .res 1      ; inside a Ctrl-E sequence
escape_value:   .res 1
escape_digits:  .res 1      ; a digit was read
escape_scratch: .res 1
run_char:       .res 1      ; character of the current run, 0 = none
run_length:     .res 1

.segment "ENTRY"
entry:          pha
                lda BANK_RAM
                jmp output
                jmp install
settings:       .res SETTING_COUNT
line_len:       .res 1
.assert entry = TALKER_ENTRY, error, "entry trampoline misplaced"
.assert settings = TALKER_STATE, error, "settings misplaced"

.segment "BSS"
line_buf:       .res LINE_MAX

.segment "CODE"

; Called once by the boot through $BA69: hooks the output and starts clean.
install:        lda #<entry
                sta CSWL
                lda #>entry
                sta CSWL+1
                lda #0
                sta line_len
                sta escape_open
                sta run_char
                jmp reset_settings

; The character-output routine. The trampoline pushed the character; A, X
; and Y are given back as they came.
output:         pla
                sta saved_char
                stx saved_x
                sty saved_y
                and #$7F
                jsr take_char
                ldx saved_x
                ldy saved_y
                lda saved_char
                rts

take_char:      cmp #$0D
                beq end_line
                ldx escape_open
                bne escape_char
                cmp #$05
                beq begin_escape
                cmp #' '
                bcs @printable
                lda #' '
@printable:     jsr repeat_check
                bcs @drop
                ldx line_len
                cpx #LINE_MAX
                bcc @store
                pha
                jsr speak_line
                pla
                ldx #0
@store:         sta line_buf,x
                inx
                stx line_len
@drop:          rts

end_line:       lda #0
                sta escape_open
                jsr speak_line
                lda #0
                sta line_len
                sta run_char
                rts

; Carry set when the character extends a run past the repeat threshold.
repeat_check:   cmp run_char
                beq @same
                sta run_char
                ldx #1
                stx run_length
                clc
                rts
@same:          ldx run_length
                inx
                beq @limit
                stx run_length
@limit:         ldx settings+SET_REPEAT
                beq @keep
                cpx run_length
                bcs @keep
                sec
                rts
@keep:          clc
                rts

begin_escape:   lda #1
                sta escape_open
                lda #0
                sta escape_value
                sta escape_digits
                rts

escape_char:    cmp #'0'
                bcc @letter
                cmp #'9'+1
                bcs @letter
                and #$0F
                tax                 ; the digit
                lda escape_value
                cmp #26             ; 26 * 10 no longer fits
                bcs @saturate
                asl a
                sta escape_scratch  ; value * 2
                asl a
                asl a               ; value * 8, carry clear
                adc escape_scratch
                stx escape_scratch
                adc escape_scratch
                bcc @keep_value
@saturate:      lda #255
@keep_value:    sta escape_value
                lda #1
                sta escape_digits
                rts
@letter:        ldx #0
                stx escape_open
                cmp #'a'
                bcc @upper
                cmp #'z'+1
                bcs @upper
                and #$DF
@upper:         cmp #'T'
                beq reset_settings
                ldx #0
@scan:          cmp commands,x
                bne @next
                jsr apply_command
@next:          inx
                inx
                inx
                cpx #commands_end - commands
                bne @scan
                rts

; Carries out the command row at X; keeps A and X.
apply_command:  pha
                lda commands+2,x
                bmi @number
                ldy commands+1,x
                sta settings,y
                pla
                rts
@number:        ldy escape_digits
                beq @done
                and #$7F
                cmp escape_value
                bcc @capped
                lda escape_value
@capped:        ldy commands+1,x
                sta settings,y
@done:          pla
                rts

reset_settings: ldx #SETTING_COUNT-1
@copy:          lda setting_defaults,x
                sta settings,x
                dex
                bpl @copy
                rts

.segment "RODATA"

NUMBER = $80    ; the argument is the cap of a decimal value

; One row per effect; a letter may have several rows, all of them apply.
commands:       ;     letter  slot             argument
                .byte 'P',    SET_FP,          0
                .byte 'P',    SET_PITCH,       NUMBER | 63
                .byte 'F',    SET_FP,          1
                .byte 'F',    SET_PITCH,       NUMBER | 63
                .byte 'V',    SET_VOLUME,      NUMBER | 15
                .byte 'D',    SET_DELAY,       NUMBER | 15
                .byte 'R',    SET_REPEAT,      NUMBER | 99
                .byte 'C',    SET_COMPRESSED,  1
                .byte 'E',    SET_COMPRESSED,  0
                .byte 'L',    SET_LW,          1
                .byte 'W',    SET_LW,          0
                .byte 'N',    SET_NSA,         0
                .byte 'S',    SET_NSA,         1
                .byte 'A',    SET_NSA,         2
commands_end:

setting_defaults:
                ;     pitch fp volume delay repeat compressed lw nsa
                .byte 24,   0,  12,    0,    99,    0,         0, 1
