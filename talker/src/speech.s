; Saying a gathered line: turns the characters into LPC frames, then
; streams them to the TMS5220 FIFO.
;
; The whole line is composed first into the stream buffer at $D000 (RAM
; there is visible because the entry trampoline selected it), and only then
; sent: the sending loop costs a few dozen cycles a byte, so the FIFO never
; runs dry, even with the chip at its fastest frame rate and speed.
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
FIFO_SIZE     = 16
PITCH_FALL    = 4           ; pitch-index change over the last word
PITCH_RISE    = <(-6)

; The most one character can add: a voiced frame and its repeat (61 bits)
; followed by the longest word gap, 17 silence frames (68 bits).
MOST_BITS     = 129
STREAM_SIZE   = (LINE_MAX * MOST_BITS + (LEAD_SILENCE + TAIL_SILENCE + 1) * 4 + 7) / 8

.segment "ZEROPAGE"
out_byte:       .res 1      ; bits gathered for the next stream byte
out_room:       .res 1      ; bits still missing from it
out_ptr:        .res 2      ; where the next stream byte goes
send_ptr:       .res 2      ; next stream byte to send
credit:         .res 1      ; bytes the FIFO surely has room for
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

.segment "STREAM"
stream_buf:     .res STREAM_SIZE
stream_end:

.segment "CODE"

speak_line:     lda line_len
                bne @say
                rts
@say:           jsr compose
                jmp send_stream

; Composes the frames of the line into the stream buffer.
compose:        jsr plan_intonation
                lda #<stream_buf
                sta out_ptr
                lda #>stream_buf
                sta out_ptr+1
                lda #8
                sta out_room
                lda #0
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
                ; chip gets the 9 bytes that start it.
                lda out_room
                cmp #8
                beq @pad
                tax
                lda #0
                jsr put_bits
@pad:           lda out_ptr+1
                cmp #>stream_buf
                bne @done
                lda out_ptr
                cmp #<(stream_buf + START_BYTES)
                bcs @done
                lda #0
                jsr store_byte
                jmp @pad
@done:          rts

; Sends the composed stream after the speak-external command. Waits first
; until the chip has stopped talking, so that the command is taken as a
; command and not as FIFO data.
send_stream:    lda SPEECH_PORT
                and SPEECH_PORT
                bmi send_stream
                lda #SPEAK_EXTERNAL
                sta SPEECH_PORT
                lda #<stream_buf
                sta send_ptr
                lda #>stream_buf
                sta send_ptr+1
                lda #FIFO_SIZE      ; the command emptied the FIFO
                sta credit
                ldy #0
@next:          lda send_ptr
                cmp out_ptr
                bne @send
                lda send_ptr+1
                cmp out_ptr+1
                beq @done
@send:          lda credit
                bne @room
@wait:          lda SPEECH_PORT
                and SPEECH_PORT
                and #STATUS_LOW
                beq @wait
                lda #FIFO_SIZE - 8  ; 8 bytes or fewer are queued
                sta credit
@room:          lda (send_ptr),y
                sta SPEECH_PORT
                dec credit
                inc send_ptr
                bne @next
                inc send_ptr+1
                jmp @next
@done:          rts

; Appends the low X bits of A (X = 1-8), most significant first.
put_bits:       stx field_width
@align:         cpx #8
                beq @aligned
                asl a
                inx
                bne @align
@aligned:       sta field
                ldx field_width
@bit:           asl field
                ror out_byte        ; the first bit ends up in bit 0
                dec out_room
                bne @more
                lda out_byte
                jsr store_byte
                lda #8
                sta out_room
@more:          dex
                bne @bit
                rts

; Stores A as the next stream byte; a full buffer (which the size above
; rules out) drops it. Keeps X.
store_byte:     ldy out_ptr+1
                cpy #>stream_end
                bne @store
                ldy out_ptr
                cpy #<stream_end
                beq @done
@store:         ldy #0
                sta (out_ptr),y
                inc out_ptr
                bne @done
                inc out_ptr+1
@done:          rts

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
