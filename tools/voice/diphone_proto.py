#!/usr/bin/env python3
"""Prototype of a diphone voice, for measuring what the kal diphones are
worth through the chip before any of it goes into the 6502 program.

    python3 tools/voice/diphone_proto.py [--raw | --search] ANALYSIS "words" out.wav

ANALYSIS is the output of analyse.py. Words are looked up in Festival's
CMUdict 0.4 (festlex-cmu); unknown words are left out. Every phoneme gets a
duration from a small model (inherent durations of phonemes.py, vowels
shortened when unstressed or before a voiceless stop and lengthened before a
voiced consonant and at the end), and each half of a diphone is fitted to
half of it: the part next to the boundary is kept, the far end (the middle
of the phoneme) is cut or its frame held. Chip frames are taken every 25 ms
at 0.8 of the frame (the chip reaches a frame's values at its end and
interpolates towards them), a level onset inside the frame (a burst) taking
its place; K is quantised to the nearest table entries, the energy index
is the one nearest to the level (gain of the quantised filter from its
impulse response), capped by the frame's clipping-safe ceiling
(encoder.py). The bit stream is played by voice_host --stream (built
by hand, see voice_host.cpp; VOICE_HOST names it).

--search chooses each frame's table entries by the log spectral distance
of the quantised lattice to the analysed envelope instead of the nearest
coefficients. --raw writes the resynthesised kal waveforms themselves, cut
the same way (no chip), as the reference of what the data can give.

Rhyme on the development list (measure, isolated words): --raw 0.69-0.70;
the chip stream 0.47-0.50 (0.49 with --search) with a loud vowel at RMS
250 and no ceilings; at RMS 600 under the ceilings 0.51, digits 0.92 (from
0.82; at 1,200 0.48 / 0.90; with quiet closures made silence as
encoder.py does, 0.49 / 0.93); the same frames at 10 ms through a
floating-point lattice with the chip's excitation 0.59, at 25 ms 0.51-0.56.
The talker's own voice scores 0.51-0.53 there. flite's speech analysed the
same way: 0.70 at 10 ms in floating point, 0.53 as a chip stream (encoder.py
now gives 0.60, digits 0.93). The --raw waveforms through encoder.py score
only 0.43, digits 0.89, against flite's 0.60 / 0.93: the cut waveforms
lose far more through the encoder than flite's (not yet explained; the hard
joins between diphones are the first suspect).
"""

import math
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import chip  # noqa: E402
import encoder  # noqa: E402
from inventory import read_analysis  # noqa: E402
from phonemes import PHONEMES  # noqa: E402

CMUDICT = '/usr/share/festival/dicts/cmu/cmudict-0.4.out'
HOP = 10                 # ms between analysis frames
FRAME = 25               # ms per chip frame
SAMPLE_AT = 0.8           # where in its 25 ms a chip frame is sampled
REF_DB = 66.0            # level of a loud kal vowel
REF_RMS = 600.0          # lattice output RMS of a loud vowel (the ceilings cap it)
FLOOR_DB = 22.0          # below this a frame is silence
PAUSE_MS = 50

VOWELS = set('iy ih ey eh ae aa ao ow uh uw ah ax er ay aw oy'.split())
INHERENT = {p[0].lower(): (p[3], p[4]) for p in PHONEMES}


def read_dictionary():
    words = {}
    for line in open(CMUDICT, encoding='latin-1'):
        if not line.startswith('("'):
            continue
        word = line[2:line.index('"', 2)]
        if word not in words:
            syllables = re.findall(r'\(\(([^()]*)\) (\d)\)', line[line.index('((('):])
            words[word] = [(s.split(), int(stress)) for s, stress in syllables]
    return words


def phones_of(text, words):
    out = [('pau', 0, False)]
    items = text.split()
    for wi, w in enumerate(items):
        syllables = words.get(w, [])
        for si, (phones, stress) in enumerate(syllables):
            for p in phones:
                out.append((p, stress, si == len(syllables) - 1 and wi == len(items) - 1))
    out.append(('pau', 0, False))
    return out


def duration(phone, stress, final, following):
    inherent, minimum = INHERENT.get(phone, (80, 40))
    if phone not in VOWELS:
        return inherent
    pct = 100.0 if stress else 50.0
    if final:
        pct *= 1.4
    if following in ('p', 't', 'k', 'ch'):
        pct *= 0.7
    elif following in ('f', 'th', 's', 'sh', 'hh'):
        pct *= 0.85
    elif following in ('b', 'd', 'g', 'jh'):
        pct *= 1.2
    elif following in ('v', 'dh', 'z', 'zh'):
        pct *= 1.4
    elif following in ('m', 'n', 'ng'):
        pct *= 0.85
    return minimum + (inherent - minimum) * pct / 100


def plan(text, words):
    """(diphone name, ms of its first half, ms of its second half)."""
    phones = phones_of(text, words)
    ms = []
    for i, (p, stress, final) in enumerate(phones):
        following = phones[i + 1][0] if i + 1 < len(phones) else None
        ms.append(2 * PAUSE_MS if p == 'pau' else duration(p, stress, final, following))
    return [(phones[i][0] + '-' + phones[i + 1][0], ms[i] / 2, ms[i + 1] / 2)
            for i in range(len(phones) - 1)]


def fit(frames, mid, first, target):
    n = max(1, int(round(target / HOP)))
    if first:
        part = frames[:mid] or frames[:1]
        return part[len(part) - n:] if len(part) >= n else [part[0]] * (n - len(part)) + part
    part = frames[mid:] or frames[-1:]
    return part[:n] if len(part) >= n else part + [part[-1]] * (n - len(part))


_gain = {}


def unit_rms(k_idx, voiced):
    """Lattice output RMS at energy value 1 (impulse response energy times
    the excitation's power)."""
    key = (tuple(k_idx), voiced)
    if key not in _gain:
        k = [chip.K_TABLES[i][k_idx[i]] / 512.0 for i in range(10)]
        if not voiced:
            k[4:] = [0.0] * 6
        b = [0.0] * 10
        h2 = 0.0
        for t in range(256):
            f = [0.0] * 11
            f[10] = 1.0 if t == 0 else 0.0
            for j in range(9, -1, -1):
                f[j] = f[j + 1] - k[j] * b[j]
            for j in range(9, 0, -1):
                b[j] = b[j - 1] + k[j - 1] * f[j - 1]
            b[0] = f[0]
            h2 += f[0] * f[0]
        if voiced:
            c = [v - 256 if v >= 128 else v for v in chip.CHIRP[:21]]
            _gain[key] = math.sqrt(sum(v * v for v in c) / 80.0 * h2) / 8
        else:
            _gain[key] = 8 * math.sqrt(h2)
    return _gain[key]


def chip_frames(text, diphones, words):
    seq = []
    for name, first, second in plan(text, words):
        if name in diphones:
            mid, frames = diphones[name]
            seq += fit(frames, mid, True, first) + fit(frames, mid, False, second)
    return frames_to_chip(seq)


GRID = [math.pi * (i + 0.5) / 48 for i in range(48)]
COS = [[math.cos(w * m) for m in range(11)] for w in GRID]
SIN = [[math.sin(w * m) for m in range(11)] for w in GRID]


def envelope_db(ks):
    """dB of 1/|A| on a grid of 48 frequencies, for reflection
    coefficients in the chip's convention."""
    a = [1.0]
    for k in ks:
        a = [1.0] + [a[i] + k * a[len(a) - i] for i in range(1, len(a))] + [k]
    out = []
    for c, s in zip(COS, SIN):
        re = sum(a[m] * c[m] for m in range(len(a)))
        im = sum(a[m] * s[m] for m in range(len(a)))
        out.append(-10 * math.log10(re * re + im * im + 1e-12))
    return out


def distance(target, ks):
    e = envelope_db(ks)
    diff = [x - y for x, y in zip(target, e)]
    mean = sum(diff) / len(diff)
    return sum((d - mean) ** 2 for d in diff)


_best = {}


def best_k(ks, voiced):
    """Table indices whose lattice comes closest to the analysed envelope
    (log spectral distance, level aside): from the nearest entries, each
    coefficient in turn moved one entry while that helps."""
    count = 10 if voiced else 4
    key = (tuple(round(k, 3) for k in ks[:count]), voiced)
    if key in _best:
        return list(_best[key])
    target = envelope_db(ks[:count])
    idx = chip.quantise_k(ks)
    value = lambda ix: [chip.K_TABLES[i][ix[i]] / 512.0 for i in range(count)]
    best = distance(target, value(idx))
    for _ in range(3):
        moved = False
        for i in range(count):
            for step in (-1, 1):
                j = idx[i] + step
                if 0 <= j < len(chip.K_TABLES[i]):
                    trial = idx[:]
                    trial[i] = j
                    d = distance(target, value(trial))
                    if d < best - 1e-9:
                        best, idx, moved = d, trial, True
        if not moved:
            break
    _best[key] = list(idx)
    return idx


SEARCH = False


def frames_to_chip(seq):
    """Chip frames (energy, pitch, K indices) from analysis frames."""
    out = []
    for i in range(int(len(seq) * HOP / FRAME)):
        idx = min(len(seq) - 1, int((i + SAMPLE_AT) * FRAME / HOP))
        lo, hi = int(i * FRAME / HOP), min(len(seq), int((i + 1) * FRAME / HOP + 0.999))
        for j in range(max(1, lo), hi):
            if seq[j][1] >= seq[j - 1][1] + 10 and seq[j][1] > 40:
                idx = j
                break
        voiced, level, ks = seq[idx]
        k_idx = best_k(ks, voiced) if SEARCH else chip.quantise_k(ks)
        if not voiced:
            k_idx[4:] = [0] * 6
        e = REF_RMS * 10 ** ((level - REF_DB) / 20) / unit_rms(k_idx, voiced)
        energy = 0
        if level >= FLOOR_DB and e >= 0.5:
            energy = min(range(1, 15), key=lambda j: abs(math.log(chip.ENERGY[j] / e)))
        pitch = chip.nearest_pitch_index(voiced) if voiced else 0
        energy = min(energy, encoder.ceiling(k_idx, pitch))
        out.append((energy, pitch, k_idx))
    return out


def write_wav(path, samples):
    peak = max((abs(v) for v in samples), default=0) or 1
    data = b''.join(struct.pack('<h', int(v / peak * 20000)) for v in samples)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' +
                struct.pack('<IHHIIHH', 16, 1, 1, 8000, 16000, 2, 16) + b'data' +
                struct.pack('<I', len(data)) + data)


def raw(text, diphones, words, path):
    import analyse
    import kal
    group = kal.read_group()
    out = []
    for name, first, second in plan(text, words):
        if name not in group:
            continue
        times, coefs, _, residual, rate = group[name]
        wave = analyse.downsample(kal.resynthesise(times, coefs, residual, rate))
        mid = diphones[name][0] * HOP * 8
        n1, n2 = int(first * 8), int(second * 8)
        out += wave[:mid][-n1:] + wave[mid:][:n2]
    write_wav(path, out)


def main():
    global SEARCH
    args = sys.argv[1:]
    use_raw = bool(args) and args[0] == '--raw'
    if use_raw:
        args = args[1:]
    if args and args[0] == '--search':
        SEARCH = True
        args = args[1:]
    if len(args) != 3:
        raise SystemExit('usage: diphone_proto.py [--raw | --search] ANALYSIS "words" out.wav')
    diphones = read_analysis(args[0])
    words = read_dictionary()
    if use_raw:
        raw(args[1], diphones, words, args[2])
        return
    stream = args[2] + '.stream'
    with open(stream, 'wb') as f:
        f.write(encoder.bit_stream(chip_frames(args[1], diphones, words)))
    try:
        subprocess.run([os.environ.get('VOICE_HOST', 'voice_host'), '--stream', stream, args[2]], check=True)
    finally:
        os.unlink(stream)


if __name__ == '__main__':
    main()
