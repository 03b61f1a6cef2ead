"""The phoneme inventory and the acoustic description of every sound.

Vowel formants F1-F3 are the averages for adult male speakers measured by
Peterson and Barney (1952). Diphthong end points, sonorants, nasals and the
glides use the cascade-branch values of Klatt's formant synthesiser tables
(Klatt 1980), and bandwidths are that synthesiser's typical values. Frication
and bursts are described the way a parallel formant branch is driven: a few
resonances with their own levels, shaped to fit below 4 kHz. Durations
(inherent and minimum, ms) are Klatt's segment duration figures (Klatt
1979, as used in MITalk), but for IH's minimum, 60 ms instead of 40: at
40 the short unstressed IH of "it", "is", "in" was too brief for a
listener to find. Levels are in dB against a fully driven vowel.
"""

# Levels of the consonant classes against a vowel. Within a class the
# sounds keep the order of their natural intensities (sibilants well above
# f and th, the palatal above the alveolar); each class as a whole sits
# near its natural distance below the vowel: voiceless frication some
# 15-20 dB down, stop bursts about 25 dB, the weak voiced fricatives and
# the voiced stops' releases 20 dB or more. Louder than that, consonants
# are heard as parts of the vowel beside them. The offsets were chosen in
# 6 dB steps by the recogniser's scores over the classes, not for any word.
FRICATION_DB = -12
BURST_DB = -18
WEAK_VOICED_DB = -6

# Higher formant shared by every voiced sound (Klatt's default F4).
F4 = (3300, 250)

# Bandwidths of F1-F3 for vowels (Klatt's typical cascade values).
VB = (70, 100, 150)


def vowel(f1, f2, f3, b=VB):
    return ('cascade', [(f1, b[0]), (f2, b[1]), (f3, b[2]), F4])


# name -> description of one spectral target:
#   ('cascade', formants) voiced all-pole;
#   ('parallel', resonances) noise-excited, resonances with levels in dB.
# The level (dB re a loud vowel) and the voicing go with the target.
TARGETS = {
    # Peterson & Barney, men.
    'IY': (vowel(270, 2290, 3010), 0, True),
    'IH': (vowel(390, 1990, 2550), 0, True),
    'EH': (vowel(530, 1840, 2480), 0, True),
    'AE': (vowel(660, 1720, 2410), 0, True),
    'AH': (vowel(640, 1190, 2390), 0, True),
    'AA': (vowel(730, 1090, 2440), 0, True),
    'AO': (vowel(570, 840, 2410), 0, True),
    # UH fronted as UW is (F1 450, F2 1200 Hz) measured the same as this.
    'UH': (vowel(440, 1020, 2240), 0, True),
    # American English /u/ is fronted (Hillenbrand et al. 1995 measure F2
    # near 1000 Hz even after h; flite's kal voice, analysed into this
    # chip's frames, near 1450 Hz over words of every context): the back
    # /u/ of 1952 at 870 Hz was heard as AO, "two" as "four".
    'UW': (vowel(330, 1300, 2240), 0, True),
    'ER': (vowel(490, 1350, 1690), 0, True),
    # Klatt: schwa and the diphthongs' two ends.
    'AX': (vowel(500, 1400, 2300), -2, True),
    'EY1': (vowel(480, 1720, 2520), 0, True),
    'EY2': (vowel(330, 2200, 2700), -1, True),
    'OW1': (vowel(540, 1100, 2300), 0, True),
    'OW2': (vowel(450, 900, 2300), -1, True),
    'AY1': (vowel(660, 1200, 2550), 0, True),
    'AY2': (vowel(400, 1880, 2500), -1, True),
    'AW1': (vowel(640, 1230, 2550), 0, True),
    'AW2': (vowel(420, 940, 2350), -1, True),
    'OY1': (vowel(550, 960, 2400), 0, True),
    'OY2': (vowel(360, 1820, 2450), -1, True),
    # Klatt: glides, liquids, nasal murmurs (broad upper resonances stand
    # for the nasal zeros an all-pole filter cannot make).
    'W': (('cascade', [(290, 50), (610, 80), (2150, 60), F4]), -6, True),
    'Y': (('cascade', [(260, 40), (2070, 250), (3020, 500), F4]), -5, True),
    'R': (('cascade', [(310, 70), (1060, 100), (1380, 120), F4]), -4, True),
    'L': (('cascade', [(310, 50), (1050, 100), (2880, 280), F4]), -5, True),
    'M': (('cascade', [(250, 100), (1100, 300), (2200, 400), (3300, 400)]), -6, True),
    'N': (('cascade', [(250, 100), (1700, 300), (2600, 400), (3300, 400)]), -6, True),
    'NG': (('cascade', [(250, 100), (2000, 300), (2800, 400), (3300, 400)]), -6, True),
    # Weak voiced fricatives, made as voiced murmurs with damped highs.
    'V': (('cascade', [(300, 100), (1100, 250), (2300, 400), (3300, 500)]), -12 + WEAK_VOICED_DB, True),
    'DH': (('cascade', [(300, 100), (1500, 250), (2500, 400), (3300, 500)]), -12 + WEAK_VOICED_DB, True),
    # Voice bar under the closure of a voiced stop or fricative.
    'VB': (('cascade', [(200, 80), (1000, 600), (2200, 800), (3300, 800)]), -18, True),
    # Frication (parallel branch: frequency, bandwidth, level dB; then the
# corner of the high-pass that shapes the sibilants).
    'S': (('parallel', [(3900, 400, 0), (2800, 500, -12)], 3000), -4 + FRICATION_DB, False),
    'SH': (('parallel', [(2600, 300, 0), (3500, 500, -4), (1800, 400, -12)], 1600), -2 + FRICATION_DB, False),
    'F': (('parallel', [(1200, 2000, -2), (2500, 2000, 0), (3700, 1000, 0)]), -8 + FRICATION_DB, False),
    'TH': (('parallel', [(1500, 2000, -2), (3000, 2000, 0), (3800, 500, 0)]), -8 + FRICATION_DB, False),
    'Z': (('parallel', [(3900, 400, 0), (2800, 500, -12)], 3000), -8 + FRICATION_DB, False),
    'ZH': (('parallel', [(2600, 300, 0), (3500, 500, -4), (1800, 400, -12)], 1600), -6 + FRICATION_DB, False),
    # Stop bursts by place; the velar burst follows the vowel's backness.
    'BURST_P': (('parallel', [(800, 1500, 0), (2000, 1500, -8), (3300, 1500, -14)]), -4 + BURST_DB, False),
    'BURST_T': (('parallel', [(3600, 500, 0), (2500, 600, -10)], 2000), -4 + BURST_DB, False),
    'BURST_KF': (('parallel', [(2700, 300, 0), (3600, 500, -8), (1500, 800, -20)]), -5 + BURST_DB, False),
    'BURST_KB': (('parallel', [(1700, 300, 0), (2800, 500, -10), (900, 500, -15)]), -5 + BURST_DB, False),
    # Voiced release: a voiced frame shaped like the burst's place, from
    # which the chip's interpolation draws the formant transition.
    'REL_B': (('cascade', [(250, 80), (800, 150), (2100, 200), F4]), -10 + WEAK_VOICED_DB, True),
    'REL_D': (('cascade', [(250, 80), (1700, 150), (2600, 200), F4]), -10 + WEAK_VOICED_DB, True),
    'REL_GF': (('cascade', [(250, 80), (2300, 150), (2900, 200), F4]), -10 + WEAK_VOICED_DB, True),
    'REL_GB': (('cascade', [(250, 80), (1400, 150), (2200, 200), F4]), -10 + WEAK_VOICED_DB, True),
}

# Places of articulation, for the formant transitions between a vowel and
# a consonant: the vowel's edge frame moves halfway towards the place's
# locus (F1 towards 250 Hz at every closure). Labial and alveolar loci are
# the classic locus-equation figures (Delattre, Liberman and Cooper 1955:
# F2 near 700-800 Hz and 1800 Hz); the velar locus follows the vowel:
# F2 and F3 draw together above a front vowel, F2 near 1400 Hz before a
# back one; the palato-alveolar locus lies between.
PLACES = ['LAB', 'ALV', 'PAL', 'VEL']
CLOSURE_F1 = 250
LOCUS_SHARE = 0.5


def locus(place, f2, f3):
    if place == 'LAB':
        return 800, 2200
    if place == 'ALV':
        return 1800, 2700
    if place == 'PAL':
        return 2100, 2700
    if f2 > 1500:
        return f2 + 200, f2 + 500
    return 1400, 2100


VOWEL_TARGETS = ['IY', 'IH', 'EH', 'AE', 'AH', 'AA', 'AO', 'UH', 'UW', 'ER', 'AX',
                 'EY1', 'EY2', 'OW1', 'OW2', 'AY1', 'AY2', 'AW1', 'AW2', 'OY1', 'OY2']


def transition_targets():
    """name -> (description, level, voiced) of every vowel edge target."""
    out = {}
    for v in VOWEL_TARGETS:
        (kind, formants), level, voiced = TARGETS[v]
        (f1, b1), (f2, b2), (f3, b3) = formants[0], formants[1], formants[2]
        for place in PLACES:
            l2, l3 = locus(place, f2, f3)
            moved = [(f1 + (CLOSURE_F1 - f1) * LOCUS_SHARE, b1),
                     (f2 + (l2 - f2) * LOCUS_SHARE, b2),
                     (f3 + (l3 - f3) * LOCUS_SHARE, b3)] + formants[3:]
            out[v + '@' + place] = ((kind, moved), level - 1, voiced)
    return out


# Place of each consonant that has one.
PLACE_OF = {'P': 'LAB', 'B': 'LAB', 'M': 'LAB', 'F': 'LAB', 'V': 'LAB',
            'T': 'ALV', 'D': 'ALV', 'N': 'ALV', 'S': 'ALV', 'Z': 'ALV',
            'TH': 'ALV', 'DH': 'ALV',
            'SH': 'PAL', 'ZH': 'PAL', 'CH': 'PAL', 'JH': 'PAL',
            'K': 'VEL', 'G': 'VEL', 'NG': 'VEL'}

# Aspiration: the noise of the open glottis excites the vocal tract that
# the following sound is shaping, but with the glottis open the first
# formant is damped so heavily that it all but vanishes (the F1 cutback of
# voiceless stops, Klatt 1975), while F2 and the formants above it carry
# the noise. Made as a parallel branch on the sound's own F2-F4 with their
# bandwidths widened by the open glottis's losses; F1 stays far down.
ASPIRATION_F1_DB = -20
ASPIRATION_WIDEN = 2.0


def aspiration_desc(formants):
    (f1, b1), rest = formants[0], formants[1:]
    resonances = [(f1, b1 * ASPIRATION_WIDEN, ASPIRATION_F1_DB)]
    for n, (f, b) in enumerate(rest):
        resonances.append((f, b * ASPIRATION_WIDEN, -3 * n))   # falling 3 dB a formant
    return ('parallel', resonances)


# Sounds whose first frame aspiration may shape: every vowel, glide and
# liquid a voiceless stop or h can lead into, and the vowels' edges.
def aspiration_sources(all_targets):
    out = []
    for name, (desc, level, voiced) in all_targets.items():
        base = name.split('@')[0]
        if desc[0] == 'cascade' and voiced and base not in ('VB', 'V', 'DH', 'M', 'N', 'NG') and \
                not base.startswith('REL_') and not base.endswith('2'):
            out.append(name)
    return sorted(out)


# Kinds of phoneme, as the 6502 program's sequencer knows them.
KINDS = ['PAUSE', 'VOWEL', 'DIPHTHONG', 'SONORANT', 'FRICATIVE',
         'VFRICATIVE', 'ASPIRATE', 'STOP', 'VSTOP', 'AFFRICATE', 'VAFFRICATE']

# Flags
VOWEL, VOICED, FRONT, CONSONANT_STOP, SIBILANT = 1, 2, 4, 8, 16

# name, kind, targets (up to 3), inherent ms, minimum ms, flags.
#   DIPHTHONG: first, second target.
#   VFRICATIVE: frication target, voice bar.
#   STOP: burst target for front and back vowels (the same but for K).
#   VSTOP: release for front and back vowels (after closure silence).
#     Before a vowel d and g also have a weak burst, the one of the
#     voiceless stop listed just before them (speak.c): without it the
#     recogniser hears an initial d as b or p. The labial burst is weak in
#     speech and b is heard as b without one.
#   VAFFRICATE: burst (sent VOICED_BURST_STEPS weaker), frication.
#   AFFRICATE: burst, frication.
PHONEMES = [
    ('PAU', 'PAUSE', [], 0, 0, 0),
    ('IY', 'VOWEL', ['IY'], 155, 55, VOWEL | VOICED | FRONT),
    ('IH', 'VOWEL', ['IH'], 135, 60, VOWEL | VOICED | FRONT),
    ('EY', 'DIPHTHONG', ['EY1', 'EY2'], 190, 100, VOWEL | VOICED | FRONT),
    ('EH', 'VOWEL', ['EH'], 150, 70, VOWEL | VOICED | FRONT),
    ('AE', 'VOWEL', ['AE'], 230, 80, VOWEL | VOICED | FRONT),
    ('AA', 'VOWEL', ['AA'], 240, 100, VOWEL | VOICED),
    ('AO', 'VOWEL', ['AO'], 240, 100, VOWEL | VOICED),
    ('OW', 'DIPHTHONG', ['OW1', 'OW2'], 220, 80, VOWEL | VOICED),
    ('UH', 'VOWEL', ['UH'], 160, 60, VOWEL | VOICED),
    ('UW', 'VOWEL', ['UW'], 210, 70, VOWEL | VOICED),
    ('AH', 'VOWEL', ['AH'], 140, 60, VOWEL | VOICED),
    ('AX', 'VOWEL', ['AX'], 120, 60, VOWEL | VOICED),
    ('ER', 'VOWEL', ['ER'], 180, 80, VOWEL | VOICED),
    ('AY', 'DIPHTHONG', ['AY1', 'AY2'], 250, 150, VOWEL | VOICED),
    ('AW', 'DIPHTHONG', ['AW1', 'AW2'], 260, 100, VOWEL | VOICED),
    ('OY', 'DIPHTHONG', ['OY1', 'OY2'], 280, 150, VOWEL | VOICED),
    ('W', 'SONORANT', ['W'], 80, 60, VOICED),
    ('Y', 'SONORANT', ['Y'], 80, 40, VOICED),
    ('R', 'SONORANT', ['R'], 80, 30, VOICED),
    ('L', 'SONORANT', ['L'], 80, 40, VOICED),
    ('M', 'SONORANT', ['M'], 70, 60, VOICED),
    ('N', 'SONORANT', ['N'], 60, 50, VOICED),
    ('NG', 'SONORANT', ['NG'], 95, 60, VOICED),
    ('F', 'FRICATIVE', ['F'], 100, 80, 0),
    ('V', 'SONORANT', ['V'], 60, 40, VOICED),
    ('TH', 'FRICATIVE', ['TH'], 90, 60, 0),
    ('DH', 'SONORANT', ['DH'], 50, 30, VOICED),
    ('S', 'FRICATIVE', ['S'], 105, 60, SIBILANT),
    ('Z', 'VFRICATIVE', ['Z', 'VB'], 75, 40, VOICED | SIBILANT),
    ('SH', 'FRICATIVE', ['SH'], 105, 80, SIBILANT),
    ('ZH', 'VFRICATIVE', ['ZH', 'VB'], 70, 40, VOICED | SIBILANT),
    ('HH', 'ASPIRATE', [], 80, 20, 0),
    ('P', 'STOP', ['BURST_P', 'BURST_P'], 85, 50, CONSONANT_STOP),
    ('B', 'VSTOP', ['REL_B', 'REL_B'], 85, 60, CONSONANT_STOP | VOICED),
    ('T', 'STOP', ['BURST_T', 'BURST_T'], 75, 50, CONSONANT_STOP),
    ('D', 'VSTOP', ['REL_D', 'REL_D'], 75, 50, CONSONANT_STOP | VOICED),
    ('K', 'STOP', ['BURST_KF', 'BURST_KB'], 80, 60, CONSONANT_STOP),
    ('G', 'VSTOP', ['REL_GF', 'REL_GB'], 80, 60, CONSONANT_STOP | VOICED),
    ('CH', 'AFFRICATE', ['BURST_T', 'SH'], 110, 75, CONSONANT_STOP | SIBILANT),
    ('JH', 'VAFFRICATE', ['BURST_T', 'ZH'], 110, 75, CONSONANT_STOP | VOICED | SIBILANT),
]

PHONEME_CODE = {p[0]: i for i, p in enumerate(PHONEMES)}
