; Saying a gathered line: turns the characters into LPC frames and streams
; them to the TMS5220 FIFO.
;
; Frame fields (energy 4 bits, repeat 1, pitch 6, K1-K10 5 5 4 4 4 4 4 3 3 3)
; go out most significant bit first, packed into bytes from bit 0 upwards,
; frames following each other with no gap. Every status read is made twice
; and the two results ANDed: the port answers every other read with $FF, so
; one of the pair is the chip's status and the other changes nothing.

.include "talker.inc"

.export speak_line
.import settings, line_buf, line_len
.import char_class, spectra, volume_energy

LEAD_SILENCE  = 2           ; frames before the first sound
TAIL_SILENCE  = 1           ; frames before the stop frame
STOP_ENERGY   = 15
START_BYTES   = 9           ; the chip starts speaking at its 9th FIFO byte
PITCH_FALL    = 4           ; pitch-index change over the last word
PITCH_RISE    = <(-6)

.segment "ZEROPAGE"
out_byte:       .res 1      ; bits gathered for the next FIFO byte
out_bits:       .res 1      ; how many
sent:           .res 1      ; bytes sent this line, stops at 255
field:          .res 1
field_width:    .res 1
position:       .res 1      ; index of the character being said
class:          .res 1
in_gap:         .res 1      ; the last thing said was a word gap
count:          .res 1
row:            .res 1      ; offset of the current spectrum row
energy:         .res 1
pitch:          .res 1
k_index:        .res 1
k_count:        .res 1
tail_start:     .res 1      ; first character of the last word
inflection:     .res 1      ; signed pitch-index change over that word

.segment "CODE"

speak_line:     lda line_len
                bne @say
                rts
@say:           jsr plan_intonation
                jsr wait_quiet
                lda #SPEAK_EXTERNAL
                sta SPEECH_PORT
                lda #0
                sta out_bits
                sta sent
                sta position
                lda #1
                sta in_gap
                lda #LEAD_SILENCE
                jsr silence_frames
@next:          ldx position
                cpx line_len
                beq @end
                lda line_buf,x
                jsr say_char
                inc position
                jmp @next
@end:           lda #TAIL_SILENCE
                jsr silence_frames
                lda #STOP_ENERGY
                ldx #4
                jsr put_bits
                ; Complete the last byte with zero bits, then make sure the
                ; chip has the 9 bytes that start it.
                lda out_bits
                beq @pad
                lda #8
                sec
                sbc out_bits
                tax
                lda #0
                jsr put_bits
@pad:           lda sent
                cmp #START_BYTES
                bcs @done
                lda #0
                jsr send_byte
                jmp @pad
@done:          rts

; Waits until the chip has stopped talking, so that the speak-external
; command is taken as a command and not as FIFO data.
wait_quiet:     lda SPEECH_PORT
                and SPEECH_PORT
                bmi wait_quiet
                rts

; Sends A to the FIFO once it holds 8 bytes or fewer. Keeps X and Y.
send_byte:      pha
@wait:          lda SPEECH_PORT
                and SPEECH_PORT
                and #STATUS_LOW
                beq @wait
                pla
                sta SPEECH_PORT
                inc sent
                bne @counted
                dec sent
@counted:       rts

; Appends the low X bits of A (X = 1-8), most significant first. Keeps X.
put_bits:       stx field_width
@align:         cpx #8
                beq @aligned
                asl a
                inx
                bne @align
@aligned:       sta field
                ldy field_width
@bit:           asl field
                ror out_byte        ; the first bit ends up in bit 0
                inc out_bits
                lda out_bits
                cmp #8
                bne @more
                lda #0
                sta out_bits
                lda out_byte
                jsr send_byte
@more:          dey
                bne @bit
                ldx field_width
                rts

; A silence frames (A may be 0).
silence_frames: sta count
@next:          lda count
                beq @done
                lda #0
                ldx #4
                jsr put_bits
                dec count
                jmp @next
@done:          rts

say_char:       sec
                sbc #' '
                tax
                lda char_class,x
                sta class
                and #CLASS_MASK
                cmp #SOUND
                beq @sound
                cmp #PAUSE
                beq @pause
                cmp #MARK
                beq @mark
                cmp #QUIET
                beq @quiet
                jmp word_gap
@sound:         lda class
                and #<~CLASS_MASK
                jsr sound_frames
                lda #0
                sta in_gap
                lda settings+SET_LW
                beq @done
                jmp word_gap
@pause:         lda settings+SET_NSA
                cmp #NSA_ALL
                bne @still
                jsr click
@still:         jsr word_gap
                lda class
                and #<~CLASS_MASK
                jmp silence_frames
@mark:          lda settings+SET_NSA
                beq @gap
                jsr click
@gap:           jmp word_gap
@quiet:         lda settings+SET_NSA
                cmp #NSA_ALL
                bne @done
                jsr click
                jmp word_gap
@done:          rts

click:          lda #SPEC_CLICK
                jsr sound_frames
                lda #0
                sta in_gap
                rts

; Silence between words: one gap for a run of blanks and marks.
word_gap:       lda in_gap
                bne @done
                lda #1
                sta in_gap
                lda settings+SET_COMPRESSED
                eor #1
                clc
                adc #1
                adc settings+SET_DELAY
                jmp silence_frames
@done:          rts

; The frames of one sound: spectrum A.
sound_frames:   ldx #0
                stx row
                tax
                beq @found
@step:          lda row
                clc
                adc #SPEC_ROW
                sta row
                dex
                bne @step
@found:         ldx row
                ldy settings+SET_VOLUME
                lda volume_energy,y
                sec
                sbc spectra+SPEC_DROP,x
                beq @faint
                bcs @loud
@faint:         lda #1
@loud:          sta energy
                lda spectra+SPEC_KIND,x
                and #UNVOICED
                beq @voiced
                lda #0
                sta pitch
                lda #4
                bne @frame
@voiced:        jsr voice_pitch
                sta pitch
                lda #10
@frame:         jsr full_frame
                lda settings+SET_COMPRESSED
                bne @done
                lda energy
                ldx #4
                jsr put_bits
                lda #1              ; repeat: keep the coefficients
                ldx #1
                jsr put_bits
                lda pitch
                ldx #6
                jsr put_bits
@done:          rts

; A frame with energy, pitch and the first A coefficients of the row.
full_frame:     sta k_count
                lda energy
                ldx #4
                jsr put_bits
                lda #0
                ldx #1
                jsr put_bits
                lda pitch
                ldx #6
                jsr put_bits
                lda #0
                sta k_index
@next:          lda row
                clc
                adc k_index
                tax
                lda spectra+SPEC_K,x
                ldy k_index
                ldx k_widths,y
                jsr put_bits
                inc k_index
                lda k_index
                cmp k_count
                bne @next
                rts

; Pitch index for a voiced frame of the character at position: 63 - pitch,
; moved by the inflection over the last word unless the pitch is flat; kept
; within 1-63 (0 would make the frame unvoiced).
voice_pitch:    lda #63
                sec
                sbc settings+SET_PITCH
                ldx settings+SET_FP
                bne @clamp
                ldx position
                cpx tail_start
                bcc @clamp
                clc
                adc inflection
@clamp:         tax                 ; flags from the index itself
                bmi @low
                beq @low
                cmp #64
                bcc @done
                lda #63
@done:          rts
@low:           lda #1
                rts

; Finds the last word of the line and whether the line asks a question.
plan_intonation:
                lda #PITCH_FALL
                sta inflection
                lda line_len
                sta tail_start
                tax
@trail:         dex
                cpx #$FF
                beq @done
                lda line_buf,x
                cmp #'?'
                bne @mark_done
                ldy #PITCH_RISE
                sty inflection
@mark_done:     jsr is_sound
                bcc @trail
@word:          stx tail_start
                dex
                cpx #$FF
                beq @done
                lda line_buf,x
                jsr is_sound
                bcs @word
@done:          rts

; Carry set when character A is said as a sound. Keeps X.
is_sound:       sec
                sbc #' '
                tay
                lda char_class,y
                and #CLASS_MASK
                cmp #SOUND
                beq @yes
                clc
                rts
@yes:           sec
                rts

.segment "RODATA"
k_widths:       .byte 5, 5, 4, 4, 4, 4, 4, 3, 3, 3
