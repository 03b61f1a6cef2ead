; Saying a gathered line with the English voice.
;
; The voice itself is C compiled with cc65 (talker/voice): text to phonemes
; by rules and dictionary, durations and intonation, and the frames of each
; phoneme from the generated tables. It composes the line's whole frame bit
; stream into the stream buffer at $D000 (RAM there is visible because the
; entry trampoline selected it), and only then is the stream sent: the
; sending loop costs a few dozen cycles a byte, so the FIFO never runs dry,
; even with the chip at its fastest frame rate and speed.
;
; Every status read is made twice and the two results ANDed: the port
; answers every other read with $FF, so one of the pair is the chip's
; status and the other changes nothing.

.include "talker.inc"

.export speak_line, voice_init
.export _voice_stream
.import line_buf, line_len
.import _voice_speak, _voice_stream_length
.import pushax, zerobss
.importzp sp

FIFO_SIZE     = 16
STREAM_SIZE   = $2F00       ; VOICE_STREAM_SIZE in talker/voice/voice.h
C_STACK_SIZE  = $0400

.segment "ZEROPAGE"
send_ptr:       .res 2      ; next stream byte to send
send_end:       .res 2      ; end of the stream
credit:         .res 1      ; bytes the FIFO surely has room for

.segment "STREAM"
_voice_stream:  .res STREAM_SIZE

.segment "BSS"
c_stack:        .res C_STACK_SIZE
c_stack_top:

.segment "CODE"

; Clears the C variables and sets up the C stack. Part of the install.
voice_init:     jsr zerobss
                lda #<c_stack_top
                sta sp
                lda #>c_stack_top
                sta sp+1
                rts

speak_line:     lda line_len
                bne @say
                rts
@say:           lda #<line_buf
                ldx #>line_buf
                jsr pushax
                lda line_len
                jsr _voice_speak
                lda _voice_stream_length
                ora _voice_stream_length+1
                bne send_stream
                rts

; Sends the composed stream after the speak-external command. Waits first
; until the chip has stopped talking, so that the command is taken as a
; command and not as FIFO data.
send_stream:    lda SPEECH_PORT
                and SPEECH_PORT
                bmi send_stream
                lda #SPEAK_EXTERNAL
                sta SPEECH_PORT
                lda #<_voice_stream
                sta send_ptr
                clc
                adc _voice_stream_length
                sta send_end
                lda #>_voice_stream
                sta send_ptr+1
                adc _voice_stream_length+1
                sta send_end+1
                lda #FIFO_SIZE      ; the command emptied the FIFO
                sta credit
                ldy #0
@next:          lda send_ptr
                cmp send_end
                bne @send
                lda send_ptr+1
                cmp send_end+1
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
