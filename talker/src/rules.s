; The letter-to-sound rules' inner loop (voice/text.c apply_rules, whose
; C version the host builds use): the first rule of one letter's list
; whose contexts fit the word. In assembly because it runs for every rule
; tried, several dozen a letter. The rules' layout is voicegen.py
; pack_rules: a head byte (left length + 4 * right length + 16 * phoneme
; count), the left context nearest letter first, the right context, the
; phonemes; a block of rules for one next letter starts with RULE_BLOCK,
; the letter and the block's length. A context symbol is a letter that
; must stand there, or a class (below CLASS_ANY, the code of the word's
; edge ' ') the letter there must belong to (word_class holds each
; letter's classes). A head byte of RULE_STRESS or more marks a rule for
; one side of the word's main stress: it fits where its RULE_STRESSED bit
; equals that of lts_stress (RULE_STRESS, plus RULE_STRESSED once the
; letters before gave the main stress), and its low six bits are the head.
; Every list ends in a rule without contexts, which always fits: the scan
; looks for no other end.

RULE_BLOCK = $40
RULE_STRESS = $80
RULE_STRESSED = $40
STRESS_PRIMARY = RULE_STRESSED ; a phoneme's main stress bit, the same
CLASS_ANY = 32

.export _lts_scan
.exportzp _lts_rule, _lts_pos, _lts_stress
.import _word, _word_class

.segment "ZEROPAGE"
_lts_rule:      .res 2      ; the rule tried; at the end, the phonemes
_lts_pos:       .res 1      ; the letter's place in word
_lts_stress:    .res 1      ; RULE_STRESS, + RULE_STRESSED after the main stress
block_end:      .res 2      ; the end of the block entered
head:           .res 1
count:          .res 1
before:         .res 1      ; the place of the letter before

.segment "RODATA"
; a rule's bytes by its head byte (from RULE_BLOCK on, a rule for the
; other side of the main stress: lts_scan @special)
rule_bytes:
.repeat 128, h
                .byte 1 + (h & 3) + ((h >> 2) & 3) + ((h & 63) >> 4)
.endrepeat

.segment "CODE"

; unsigned char lts_scan(void): the phoneme count of the first rule from
; lts_rule on that fits the word at lts_pos, with lts_rule left at its
; phonemes and RULE_STRESSED added to lts_stress when one of them carries
; the main stress.
_lts_scan:      lda _lts_rule
                sta block_end
                lda _lts_rule+1
                sta block_end+1
                ldx _lts_pos
                dex
                stx before
                jmp @try
@block:         iny
                lda (_lts_rule),y   ; the block's letter
                ldx _lts_pos
                cmp _word+1,x
                bne @skip_block
                iny
                lda (_lts_rule),y
                sta count
                lda #3              ; into the block
                jsr advance
                lda _lts_rule
                clc
                adc count
                sta block_end
                lda _lts_rule+1
                adc #0
                sta block_end+1
                jmp @try
@skip_block:    iny
                lda (_lts_rule),y
                jsr advance
                lda #3
                jsr advance
                jmp @try
@special:       beq @block          ; a block, or a rule for one side of
                eor _lts_stress     ; the main stress: its head, below
                cmp #RULE_BLOCK     ; RULE_BLOCK when it is the word's side
                sta head
                bcc @body
@reject:        ldx head            ; on to the next rule
                lda rule_bytes,x
                clc
                adc _lts_rule
                sta _lts_rule
                bcc @try
                inc _lts_rule+1
@try:           ldy #0
                lda (_lts_rule),y
                cmp #RULE_BLOCK
                bcs @special
                sta head
@body:          ldy #1
                and #3
                beq @right
                sta count
                ldx before
@left:          lda (_lts_rule),y
                cmp _word,x
                beq @left_fits
                cmp #CLASS_ANY
                bcs @reject
                and _word_class,x
                beq @reject
@left_fits:     iny
                dex
                dec count
                bne @left
@right:         lda head
                lsr a
                lsr a
                and #3
                beq @fits
                sta count
                ldx _lts_pos        ; the right context starts after the
                inx                 ; letter, and after the block's letter
                lda _lts_rule       ; inside a block
                cmp block_end
                lda _lts_rule+1
                sbc block_end+1
                bcs @right_symbol
                inx
@right_symbol:  lda (_lts_rule),y
                cmp _word,x
                beq @right_fits
                cmp #CLASS_ANY
                bcs @reject
                and _word_class,x
                beq @reject
@right_fits:    iny
                inx
                dec count
                bne @right_symbol
@fits:          tya
                jsr advance
                lda head
                lsr a
                lsr a
                lsr a
                lsr a
                beq @said
                sta count
                tay
@stress_mark:   dey                 ; a phoneme with the main stress: the
                lda (_lts_rule),y   ; rules for after it from now on
                and #STRESS_PRIMARY
                beq @unstressed
                ora #RULE_STRESS
                sta _lts_stress
@unstressed:    tya
                bne @stress_mark
                lda count
@said:          ldx #0
                rts
; lts_rule += A
advance:        clc
                adc _lts_rule
                sta _lts_rule
                bcc @done
                inc _lts_rule+1
@done:          rts
