#!/usr/bin/env python3
"""Generates the voice data of our 6502 speech program.

    python3 tools/voice/voicegen.py OUTDIR

writes OUTDIR/voice_data.h and OUTDIR/voice_data.c (C for cc65): the
phoneme inventory with durations, the spectral targets as chip frame indices
(K1-K10, energy, voicing), the pitch scale, the letter-to-sound rules of
rules.txt and the exception dictionary of dictionary.txt, packed as byte
tables that the program's C code interprets. Everything is derived here from
the published figures quoted in phonemes.py; the output depends on nothing
but these files (standard library only, deterministic).
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import chip  # noqa: E402
import lpc  # noqa: E402
from phonemes import (TARGETS, PHONEMES, PHONEME_CODE, KINDS, PLACES, PLACE_OF,  # noqa: E402
                      BURST_DB, transition_targets, aspiration_desc, aspiration_sources)

# Default voice pitch: the pitch scale runs in quarter tones up from 50 Hz.
PITCH_BASE_HZ = 50.0
PITCH_UNITS = 112
CALIBRATION_F0 = 110.0
CALIBRATION_SAMPLES = 1600
# Aspiration follows the burst it comes from, at the bursts' class level.
ASPIRATION_LEVEL = -8 + BURST_DB
# The volume setting moves every energy index one step per unit from
# TABLE_VOLUME, the volume the energy tables are made for. There the loudest
# vowels already sit at their clipping-safe maximum and every voiced sound
# at its level below them, so above it the voiced sounds stay where they are
# (louder would clip the vowels or squeeze the level steps between vowels,
# nasals and glides that tell them apart); the noise sounds - fricatives,
# bursts, aspiration - still rise, each to its ceiling: its own
# clipping-safe maximum and no louder than the loudest vowel. So every
# volume 0-15 is clean and louder never gets quieter.
DEFAULT_VOLUME = 12
TABLE_VOLUME = DEFAULT_VOLUME
# Unstressed vowels are weaker than stressed ones by about 5 dB in read
# English; in energy steps of the loud end of the chip's table.
UNSTRESSED_DB = 5.0


# A stop at the end of a phrase is released weakly or not at all: its burst
# keeps only the energy of a real burst of some BURST_MS, not the full
# level over the chip's FRAME_MS frame that carries it, 10 log10(burst /
# frame) below the released level; in energy steps at the bursts' own
# level in the chip's table.
BURST_MS = 6
FRAME_MS = 25
BURSTS = ('BURST_P', 'BURST_T', 'BURST_KF', 'BURST_KB')


def unreleased_steps(targets):
    drop_db = -10.0 * math.log10(BURST_MS / FRAME_MS)
    steps = []
    for name, _, energy, _, _, _ in targets:
        if name in BURSTS:
            steps.append(20.0 * math.log10(chip.ENERGY[energy] / chip.ENERGY[energy - 1]))
    return int(round(drop_db / (sum(steps) / len(steps))))


def unstressed_steps():
    step_db = 20.0 * math.log10(chip.ENERGY[14] / chip.ENERGY[13])
    return int(round(UNSTRESSED_DB / step_db))


def spectrum_of(desc):
    kind, parts = desc[0], desc[1]
    if kind == 'cascade':
        return lpc.cascade_spectrum(parts)
    return lpc.parallel_spectrum(parts, desc[2] if len(desc) > 2 else None)


def loudest_index(k_idx, period, wanted_rms):
    """Largest energy index whose output stays unclipped, without internal
    wrap-around, and no louder than wanted_rms (with half a step's leeway).
    Returns (index, rms at that index)."""
    rms, peak, worst = chip.run_unit(k_idx, period, CALIBRATION_SAMPLES)
    best = (1, rms * chip.ENERGY[1])
    for index in range(1, 15):
        e = chip.ENERGY[index]
        if worst * e >= 16384 or peak * e > chip.FULL_SCALE:
            break
        if wanted_rms is not None and rms * e > wanted_rms * 1.19:
            break
        best = (index, rms * e)
    return best


ALL_TARGETS = dict(TARGETS)
ALL_TARGETS.update(transition_targets())
# The aspirated version of every sound aspiration can lead into.
ASPIRATED = {}
for _name in aspiration_sources(ALL_TARGETS):
    ASPIRATED[_name] = _name + '~H'
    ALL_TARGETS[_name + '~H'] = (aspiration_desc(ALL_TARGETS[_name][0][1]), ASPIRATION_LEVEL, False)


def build_targets():
    period = chip.PITCH[chip.nearest_pitch_index(chip.SAMPLE_RATE / CALIBRATION_F0)]
    # Plain targets first, the vowels' edge targets after them.
    names = sorted(TARGETS) + sorted(n for n in ALL_TARGETS if n not in TARGETS)
    ks = {}
    for name in names:
        desc, _, voiced = ALL_TARGETS[name]
        k = lpc.reflection(spectrum_of(desc))
        idx = chip.quantise_k(k)
        if not voiced:
            idx[4:] = [0] * 6     # unvoiced frames carry K1-K4 only
        ks[name] = idx
    # Reference loudness: the open vowel AA driven as hard as it goes.
    _, ref_rms = loudest_index(ks['AA'], period, None)
    targets = []
    ceilings = []
    for name in names:
        desc, level, voiced = ALL_TARGETS[name]
        wanted = ref_rms * 10.0 ** (level / 20.0)
        energy, _ = loudest_index(ks[name], period if voiced else 0, wanted)
        targets.append((name, ks[name], energy, 1 if voiced else 0))
        # tg_ceiling: the highest energy any volume gives the target
        ceilings.append(energy if voiced else loudest_index(ks[name], 0, ref_rms)[0])
    code = {t[0]: i for i, t in enumerate(targets)}
    # tg_aspiration: each target's aspirated version (itself when none),
    # then tg_ceiling
    targets = [t + (code[ASPIRATED.get(t[0], t[0])], ceilings[i]) for i, t in enumerate(targets)]
    return targets


def pitch_scale():
    out = []
    for u in range(PITCH_UNITS):
        f0 = PITCH_BASE_HZ * 2.0 ** (u / 24.0)
        out.append(chip.nearest_pitch_index(chip.SAMPLE_RATE / f0))
    return out


RULE_SYMBOLS = set(" #*.^:+%&@'")


def parse_rules(path):
    rules = {}
    order = []
    for raw in open(path, encoding='ascii'):
        line = raw.rstrip('\n')
        if not line or line.startswith('# ') or line == '#':
            continue
        lb = line.index('[')
        rb = line.index(']', lb)
        eq = line.index('=', rb)
        left, match, right = line[:lb], line[lb + 1:rb], line[rb + 1:eq]
        phones = line[eq + 1:].split()
        for part in (left, right):
            for ch in part:
                if not (ch.isupper() or ch in RULE_SYMBOLS):
                    raise SystemExit('bad context character %r in %r' % (ch, line))
        codes = [PHONEME_CODE[p] for p in phones]
        first = match[0]
        if first not in rules:
            rules[first] = []
            order.append(first)
        rules[first].append((left, match, right, codes))
    return rules


def pack_rules(rules):
    """Per rule: left length, left context reversed (matched leftwards),
    match length, match, right length, right context, phoneme count,
    phonemes. Index: offset of each letter's first rule (A-Z, then the
    apostrophe), and the end."""
    data = []
    index = []
    keys = [chr(ord('A') + i) for i in range(26)] + ["'"]
    for key in keys:
        index.append(len(data))
        for left, match, right, codes in rules.get(key, []):
            data.append(len(left))
            data.extend(ord(c) for c in reversed(left))
            data.append(len(match))
            data.extend(ord(c) for c in match)
            data.append(len(right))
            data.extend(ord(c) for c in right)
            data.append(len(codes))
            data.extend(codes)
    index.append(len(data))
    return data, index


def phoneme_bytes(phones):
    """Phoneme codes with stress in bits 6 (primary) and 7 (secondary)."""
    out = []
    for p in phones:
        stress = 0
        if p[-1].isdigit():
            stress = int(p[-1])
            p = p[:-1]
        code = PHONEME_CODE[p]
        out.append(code | (0x40 if stress == 1 else 0x80 if stress == 2 else 0))
    return out


def parse_dictionary(path):
    words, letters, abbreviations = {}, {}, {}
    for raw in open(path, encoding='ascii'):
        line = raw.strip()
        if not line or line.startswith('#'):
            continue
        fields = line.split()
        key, phones = fields[0], phoneme_bytes(fields[1:])
        if key.startswith('LETTER_'):
            letters[key[7:]] = phones
        elif key.startswith('ABBR_'):
            abbreviations[key[5:]] = phones
        else:
            words[key] = phones
    return words, letters, abbreviations


def pack_words(words):
    """Entries sorted: the word's letters (the last with bit 7 set), the
    phoneme count, the phonemes; a 0 ends the table. Index by first letter."""
    data = []
    index = []
    keys = sorted(words)
    for letter in range(26):
        index.append(len(data))
        for key in keys:
            if ord(key[0]) - ord('A') != letter:
                continue
            data.extend(ord(c) for c in key[:-1])
            data.append(ord(key[-1]) | 0x80)
            data.append(len(words[key]))
            data.extend(words[key])
    index.append(len(data))
    data.append(0)
    return data, index


def c_array(ctype, name, values, per_line=16):
    lines = ['const %s %s[%d] = {' % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
    lines.append('};')
    return '\n'.join(lines)


def main():
    if len(sys.argv) != 2:
        raise SystemExit('usage: voicegen.py OUTDIR')
    outdir = sys.argv[1]
    lpc.self_check()

    targets = build_targets()
    target_code = {t[0]: i for i, t in enumerate(targets)}
    scale = pitch_scale()
    rules = parse_rules(os.path.join(HERE, 'rules.txt'))
    rule_data, rule_index = pack_rules(rules)
    words, letters, abbreviations = parse_dictionary(os.path.join(HERE, 'dictionary.txt'))
    dict_data, dict_index = pack_words(words)
    abbr_data, abbr_index = pack_words(abbreviations)
    letter_data, letter_index = [], []
    for i in range(26):
        letter_index.append(len(letter_data))
        phones = letters[chr(ord('A') + i)]
        letter_data.append(len(phones))
        letter_data.extend(phones)

    h = []
    h.append('/* Generated by tools/voice/voicegen.py; do not edit. */')
    h.append('#ifndef VOICE_DATA_H')
    h.append('#define VOICE_DATA_H')
    h.append('')
    for i, p in enumerate(PHONEMES):
        h.append('#define PH_%s %d' % (p[0], i))
    h.append('#define PH_COUNT %d' % len(PHONEMES))
    h.append('')
    for i, k in enumerate(KINDS):
        h.append('#define KIND_%s %d' % (k, i))
    h.append('')
    h.append('#define PF_VOWEL 1')
    h.append('#define PF_VOICED 2')
    h.append('#define PF_FRONT 4')
    h.append('#define PF_STOP 8')
    h.append('#define PF_SIBILANT 16')
    h.append('#define STRESS_PRIMARY 0x40')
    h.append('#define STRESS_SECONDARY 0x80')
    h.append('#define PHONEME_MASK 0x3F')
    h.append('')
    h.append('#define TARGET_COUNT %d' % len(targets))
    for name, code in sorted(target_code.items(), key=lambda x: x[1]):
        if '@' not in name and '~' not in name:
            h.append('#define TG_%s %d' % (name, code))
    h.append('#define PITCH_UNITS %d' % PITCH_UNITS)
    h.append('#define DEFAULT_VOLUME %d' % DEFAULT_VOLUME)
    h.append('#define TABLE_VOLUME %d' % TABLE_VOLUME)
    h.append('#define UNSTRESSED_STEPS %d' % unstressed_steps())
    h.append('#define UNRELEASED_STEPS %d' % unreleased_steps(targets))
    h.append('')
    decls = [
        ('unsigned char', 'ph_kind', 'PH_COUNT'),
        ('unsigned char', 'ph_flags', 'PH_COUNT'),
        ('unsigned char', 'ph_target1', 'PH_COUNT'),
        ('unsigned char', 'ph_target2', 'PH_COUNT'),
        ('unsigned char', 'ph_target3', 'PH_COUNT'),
        ('unsigned char', 'ph_inherent', 'PH_COUNT'),
        ('unsigned char', 'ph_minimum', 'PH_COUNT'),
        ('unsigned char', 'ph_place', 'PH_COUNT'),
        ('unsigned char', 'tg_edge', 'TARGET_COUNT * 4'),
        ('unsigned char', 'tg_k', 'TARGET_COUNT * 10'),
        ('unsigned char', 'tg_energy', 'TARGET_COUNT'),
        ('unsigned char', 'tg_voiced', 'TARGET_COUNT'),
        ('unsigned char', 'tg_aspiration', 'TARGET_COUNT'),
        ('unsigned char', 'tg_ceiling', 'TARGET_COUNT'),
        ('unsigned char', 'pitch_scale', 'PITCH_UNITS'),
        ('unsigned char', 'lts_rules', str(len(rule_data))),
        ('unsigned int', 'lts_index', '28'),
        ('unsigned char', 'dict_words', str(len(dict_data))),
        ('unsigned int', 'dict_index', '27'),
        ('unsigned char', 'dict_abbreviations', str(len(abbr_data))),
        ('unsigned int', 'abbreviation_index', '27'),
        ('unsigned char', 'letter_names', str(len(letter_data))),
        ('unsigned char', 'letter_index', '26'),
    ]
    for ctype, name, size in decls:
        h.append('extern const %s %s[%s];' % (ctype, name, size))
    h.append('')
    h.append('#endif')

    def target_of(p, i):
        return target_code[p[2][i]] if len(p[2]) > i else 0

    c = []
    c.append('/* Generated by tools/voice/voicegen.py; do not edit. */')
    c.append('#include "voice_data.h"')
    c.append('')
    c.append('/* Phonemes: %s */' % ' '.join(p[0] for p in PHONEMES))
    c.append(c_array('unsigned char', 'ph_kind', [KINDS.index(p[1]) for p in PHONEMES]))
    c.append(c_array('unsigned char', 'ph_flags', [p[5] for p in PHONEMES]))
    c.append(c_array('unsigned char', 'ph_target1', [target_of(p, 0) for p in PHONEMES]))
    c.append(c_array('unsigned char', 'ph_target2', [target_of(p, 1) for p in PHONEMES]))
    c.append(c_array('unsigned char', 'ph_target3', [target_of(p, 2) for p in PHONEMES]))
    c.append('/* Durations in units of 2 ms. */')
    c.append(c_array('unsigned char', 'ph_inherent', [p[3] // 2 for p in PHONEMES]))
    c.append(c_array('unsigned char', 'ph_minimum', [p[4] // 2 for p in PHONEMES]))
    c.append('/* Place of articulation: 0 none, then %s. */' % ' '.join(PLACES))
    c.append(c_array('unsigned char', 'ph_place',
                     [PLACES.index(PLACE_OF[p[0]]) + 1 if p[0] in PLACE_OF else 0 for p in PHONEMES]))
    c.append('')
    c.append('/* Targets: %s */' % ' '.join(t[0] for t in targets if '@' not in t[0] and '~' not in t[0]))
    c.append(c_array('unsigned char', 'tg_k', [v for t in targets for v in t[1]], 10))
    c.append(c_array('unsigned char', 'tg_energy', [t[2] for t in targets]))
    c.append(c_array('unsigned char', 'tg_voiced', [t[3] for t in targets]))
    c.append(c_array('unsigned char', 'tg_aspiration', [t[4] for t in targets]))
    c.append('/* Energy of each target at volume %d; above it, at most this. */' % TABLE_VOLUME)
    c.append(c_array('unsigned char', 'tg_ceiling', [t[5] for t in targets]))
    c.append('/* Edge of each target towards each place (itself when it has none). */')
    edges = []
    for name, _, _, _, _, _ in targets:
        for place in PLACES:
            edges.append(target_code.get(name + '@' + place, target_code[name]))
    c.append(c_array('unsigned char', 'tg_edge', edges, 4))
    c.append('')
    c.append('/* Chip pitch index for quarter tones above %g Hz. */' % PITCH_BASE_HZ)
    c.append(c_array('unsigned char', 'pitch_scale', scale))
    c.append('')
    c.append(c_array('unsigned char', 'lts_rules', rule_data))
    c.append(c_array('unsigned int', 'lts_index', rule_index, 14))
    c.append(c_array('unsigned char', 'dict_words', dict_data))
    c.append(c_array('unsigned int', 'dict_index', dict_index, 14))
    c.append(c_array('unsigned char', 'dict_abbreviations', abbr_data))
    c.append(c_array('unsigned int', 'abbreviation_index', abbr_index, 14))
    c.append(c_array('unsigned char', 'letter_names', letter_data))
    c.append(c_array('unsigned char', 'letter_index', letter_index))

    with open(os.path.join(outdir, 'voice_data.h'), 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(h) + '\n')
    with open(os.path.join(outdir, 'voice_data.c'), 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(c) + '\n')


if __name__ == '__main__':
    main()
