; What each character sounds like: its class, the spectra of the sounds,
; and the energy index for each volume.

.include "talker.inc"

.export char_class, spectra, volume_energy

.segment "RODATA"

; Letters A-Z, the same for both cases.
.define LETTERS_A_O SOUND|SPEC_AH,     SOUND|SPEC_BUZZ,   SOUND|SPEC_BURST,  SOUND|SPEC_BUZZ,   SOUND|SPEC_EH,     SOUND|SPEC_HUSH,   SOUND|SPEC_BUZZ,   SOUND|SPEC_HUSH,   SOUND|SPEC_EE,     SOUND|SPEC_BUZZ,   SOUND|SPEC_BURST,  SOUND|SPEC_LIQUID, SOUND|SPEC_NASAL,  SOUND|SPEC_NASAL,  SOUND|SPEC_OH
.define LETTERS_P_Z SOUND|SPEC_TAP,    SOUND|SPEC_BURST,  SOUND|SPEC_LIQUID, SOUND|SPEC_HISS,   SOUND|SPEC_TAP,    SOUND|SPEC_OO,     SOUND|SPEC_BUZZ,   SOUND|SPEC_LIQUID, SOUND|SPEC_HISS,   SOUND|SPEC_EE,     SOUND|SPEC_BUZZ

; Class of each character $20-$7F, sixteen to a row.
char_class:
        ;     space  !        "      #     $     %     &     '      (      )      *     +     ,        -      .        /
        .byte BLANK, PAUSE|4, QUIET, MARK, MARK, MARK, MARK, QUIET, QUIET, QUIET, MARK, MARK, PAUSE|2, QUIET, PAUSE|4, MARK
        ;     0              1              2              3              4              5              6              7              8              9              :        ;        <     =     >     ?
        .byte SOUND|SPEC_OH, SOUND|SPEC_AH, SOUND|SPEC_OO, SOUND|SPEC_EE, SOUND|SPEC_OH, SOUND|SPEC_AH, SOUND|SPEC_EH, SOUND|SPEC_EH, SOUND|SPEC_EH, SOUND|SPEC_AH, PAUSE|2, PAUSE|2, MARK, MARK, MARK, PAUSE|4
        ;     @     A-O
        .byte MARK, LETTERS_A_O
        ;     P-Z          [     \     ]     ^     _
        .byte LETTERS_P_Z, MARK, MARK, MARK, MARK, MARK
        ;     `     a-o
        .byte MARK, LETTERS_A_O
        ;     p-z          {     |     }     ~     DEL
        .byte LETTERS_P_Z, MARK, MARK, MARK, MARK, BLANK
.assert * - char_class = 96, error, "char_class needs one entry per character"

; One row per spectrum: kind, energy drop, K1-K10 indices into the chip's
; coefficient tables. Unvoiced rows only use K1-K4.
spectra:
        ;     kind      drop  K1  K2  K3  K4  K5  K6  K7  K8  K9  K10
        .byte VOICED,   0,    19, 14,  7,  9,  8,  8,  7,  4,  3,  3    ; AH
        .byte VOICED,   2,    15, 19,  7,  8,  8,  8,  7,  4,  4,  3    ; EH
        .byte VOICED,   3,    12, 23,  6,  8,  7,  7,  8,  4,  4,  3    ; EE
        .byte VOICED,   0,    21,  9,  9, 10,  8,  7,  7,  3,  4,  3    ; OH
        .byte VOICED,   1,    17,  6,  9,  9,  8,  8,  7,  4,  3,  3    ; OO
        .byte VOICED,   3,    10, 18,  7,  8,  8,  7,  7,  4,  4,  3    ; NASAL
        .byte VOICED,   1,    17, 16,  8,  9,  8,  8,  7,  4,  4,  3    ; LIQUID
        .byte VOICED,   2,    13, 12,  8,  8,  8,  8,  8,  4,  4,  4    ; BUZZ
        .byte UNVOICED, 2,    28, 12, 10,  9,  0,  0,  0,  0,  0,  0    ; HISS
        .byte UNVOICED, 3,    24, 10,  8,  8,  0,  0,  0,  0,  0,  0    ; HUSH
        .byte UNVOICED, 2,    26, 14,  9,  8,  0,  0,  0,  0,  0,  0    ; BURST
        .byte UNVOICED, 2,    27,  9,  9,  9,  0,  0,  0,  0,  0,  0    ; TAP
        .byte UNVOICED, 4,    20, 15,  8,  8,  0,  0,  0,  0,  0,  0    ; CLICK
.assert * - spectra = (SPEC_CLICK + 1) * SPEC_ROW, error, "spectra rows misshapen"

; Energy index by volume 0-15; never 0 (silence) or 15 (the stop code).
volume_energy:
        .byte 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14
