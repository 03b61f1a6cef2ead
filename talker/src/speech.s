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
;
; Waiting is cheap for the machine that runs us: between two status polls
; the sender sits in a delay made of 7-cycle instructions, so a second of
; speech costs few instructions. The delay must stay well below the time
; the fastest chip needs to run the FIFO dry once it reports buffer-low.
; At frame rate 3 a frame lasts 50 samples, at speed 4.0 that is 12.5
; samples or 12.5 * 127.56 = 1594 processor cycles, and a frame takes at
; most 50 bits (7 bytes) at once. Buffer-low means 8 bytes or fewer are
; queued, so after the frame that set it as few as 2 bytes may be left for
; the next one, 1594 cycles later: by then the sender must have seen the
; flag and written its 8 bytes (about 210 cycles). A delay of about 480
; cycles plus a 13-cycle poll answers within a third of that frame time.

.include "talker.inc"

.export speak_line, voice_init
; where the program only waits for the chip (for measuring tools)
.export wait_busy, wait_busy_end, wait_low, wait_low_end, delay, delay_end
.export _voice_stream
.import line_buf, line_len
.import _voice_speak, _voice_stream_length
.import pushax, zerobss
.importzp sp

FIFO_SIZE     = 16
DELAY_DEPTH   = 5           ; the delay lasts 12 * 2^5 = 384 cycles
STREAM_SIZE   = $2F00       ; VOICE_STREAM_SIZE in talker/voice/voice.h
C_STACK_SIZE  = $0400

.segment "ZEROPAGE"
send_ptr:       .res 2      ; next stream byte to send
send_end:       .res 2      ; end of the stream
credit:         .res 1      ; bytes the FIFO surely has room for
.ifdef COUNT_WAITS
; A measuring build (ca65 -D COUNT_WAITS) counts the polls that found the
; chip busy, so that a tool can tell waiting from working instructions.
.export busy_polls, low_polls
busy_polls:     .res 3
low_polls:      .res 3
.endif

.segment "STREAM"
_voice_stream:  .res STREAM_SIZE

.segment "BSS"
c_stack:        .res C_STACK_SIZE
c_stack_top:

.segment "CODE"

.ifdef COUNT_WAITS
.macro count cells
.local done
                inc cells
                bne done
                inc cells+1
                bne done
                inc cells+2
done:
.endmacro
.endif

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
send_stream:
wait_busy:      lda SPEECH_PORT
                and SPEECH_PORT
                bpl wait_busy_end
.ifdef COUNT_WAITS
                count busy_polls
.endif
                jsr delay
                jmp wait_busy
wait_busy_end:  lda #SPEAK_EXTERNAL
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
send_next:      lda send_ptr
                cmp send_end
                bne send_send
                lda send_ptr+1
                cmp send_end+1
                beq send_done
send_send:      lda credit
                bne send_room
wait_low:       lda SPEECH_PORT
                and SPEECH_PORT
                and #STATUS_LOW
                bne wait_low_end
.ifdef COUNT_WAITS
                count low_polls
.endif
                jsr delay
                jmp wait_low
wait_low_end:   lda #FIFO_SIZE - 8  ; 8 bytes or fewer are queued
                sta credit
send_room:      lda (send_ptr),y
                sta SPEECH_PORT
                dec credit
                inc send_ptr
                bne send_next
                inc send_ptr+1
                jmp send_next
send_done:      rts

; A delay of 2^DELAY_DEPTH * 12 cycles in 2^(DELAY_DEPTH+1) instructions
; of 6 cycles each, JSR and RTS only: every call of one step calls the step
; below it and then runs on into it, which doubles the time per step.
; It uses DELAY_DEPTH * 2 bytes of stack.
delay:
.repeat DELAY_DEPTH, i
                jsr :+
:
.endrepeat
                rts
delay_end:
