; Loader image of the orvalo talker, loaded at $9300 and run once at boot.
; The talker image, loaded after it, covers these bytes with a copy of
; them (talker.cfg links this file into both images), so it is that copy
; that runs.
; It plants JMP TALKER_INSTALL at $BA69, where the boot calls the install
; routine, and returns. The entry trampoline below is never run: it names
; the page the talker image loads at. The version text follows VERSION.

.include "layout.inc"

.segment "LOADER"
start:          lda #$4C            ; JMP absolute
                sta INSTALL_HOOK
                lda #<TALKER_INSTALL
                sta INSTALL_HOOK+1
                lda #>TALKER_INSTALL
                sta INSTALL_HOOK+2
                rts

trampoline:     pha
                lda BANK_RAM
                jmp TALKER_ENTRY

version:        .byte "orvalo talker VERSION 0.1-orvalo", 0
