; The frame packer's inner loop: fields go into the stream bit by bit, most
; significant bit first, each bit entering the byte being gathered at the
; top (the chip takes a byte from bit 0 up). In assembly because it runs
; for every bit of every frame: a rotate through the carry moves a bit
; from the field into the byte in one instruction.

.export _put_field
.exportzp _out_byte, _out_free
.import _voice_store_byte

.segment "ZEROPAGE"
_out_byte:      .res 1      ; bits gathered so far, the newest in bit 7
_out_free:      .res 1      ; bits still missing from out_byte
field:          .res 1      ; the field, its next bit in bit 7
left:           .res 1      ; its bits still to send

.segment "CODE"

; void __fastcall__ put_field(unsigned int value_count): A = the value,
; X = how many of its low bits to send (1-8).
_put_field:     stx left
                cpx #8
                beq @ready
@align:         asl a               ; the field's first bit to bit 7
                inx
                cpx #8
                bne @align
@ready:         sta field
@bit:           asl field
                ror _out_byte
                dec _out_free
                bne @more
                lda _out_byte
                jsr _voice_store_byte
                lda #8
                sta _out_free
@more:          dec left
                bne @bit
                rts
