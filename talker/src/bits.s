; The frame packer's inner loop: fields go into the stream bit by bit, most
; significant bit first, each bit entering the byte being gathered at the
; top (the chip takes a byte from bit 0 up). In assembly because it runs
; for every bit of every frame: a rotate through the carry moves a bit
; from the field into the byte in one instruction.
;
; The field is first moved up to bit 7 with a marker bit set just below
; its lowest bit, so that the loop needs no count: the field turns zero
; when the marker leaves it. The move is a jump into a row of shifts, one
; entry per field width, instead of a counted loop.

.export _put_field, _put_coefficients
.exportzp _out_byte, _out_free
.import _voice_store_byte, popax

.segment "ZEROPAGE"
_out_byte:      .res 1      ; bits gathered so far, the newest in bit 7
_out_free:      .res 1      ; bits still missing from out_byte
field:          .res 1      ; the field's bits still to send from bit 7 down,
                            ; then the marker
k_ptr:          .res 2      ; put_coefficients: the frame's K1-K10 indices,
k_index:        .res 1      ; the next one,
k_count:        .res 1      ; how many to send

.segment "DATA"
align_jump:     .addr align_shifts  ; the low byte is set for each field
.assert <align_jump <> $FF, error, "JMP (align_jump) would cross a page"

.segment "CODE"

; void __fastcall__ put_field(unsigned int value_count): A = the value,
; X = how many of its low bits to send (1-7).
_put_field:     sec
                rol a               ; the marker below the value's lowest bit
                ldy align_entry-1,x
                sty align_jump
                jmp (align_jump)
align_shifts:   asl a               ; 7 - X shifts take the field to bit 7
                asl a
                asl a
                asl a
                asl a
                asl a
aligned:        sta field
@bit:           asl field           ; the next bit to the carry
                beq @done           ; that was the marker
                ror _out_byte
                dec _out_free
                bne @bit
                lda _out_byte
                jsr _voice_store_byte
                lda #8
                sta _out_free
                bne @bit            ; always
@done:          rts
.assert >align_shifts = >aligned, error, "the shifts must share a page"

; void __fastcall__ put_coefficients(const unsigned char *k, unsigned char
; count): the first count coefficient indices of k, each in its width.
_put_coefficients:
                sta k_count
                jsr popax
                sta k_ptr
                stx k_ptr+1
                ldy #0
@next:          sty k_index
                lda (k_ptr),y
                ldx k_widths,y
                jsr _put_field
                ldy k_index
                iny
                cpy k_count
                bne @next
                rts

.segment "RODATA"

; The widths of K1-K10 in a frame.
k_widths:       .byte 5, 5, 4, 4, 4, 4, 4, 3, 3, 3

; Where to enter the shifts for a field of 1-7 bits.
align_entry:    .byte <align_shifts, <(align_shifts + 1), <(align_shifts + 2)
                .byte <(align_shifts + 3), <(align_shifts + 4), <(align_shifts + 5)
                .byte <aligned
