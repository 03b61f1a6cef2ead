#!/usr/bin/env python3
"""Measures the voice's spectral targets from the kal diphones.

    python3 tools/voice/inventory.py [--analysis FILE] tools/voice/targets.txt

Analyses every diphone (analyse.py; or reads an analysis it wrote before)
and gathers, for each of the voice's targets, the frames of the diphones
where that sound is heard: a vowel's middle (the ends of the diphones that
start or finish in it), its edges next to each place of articulation (the
vowel's frames beside the boundary with a consonant of that place), the
two ends of each diphthong, the middles of sonorants and fricatives, the
burst of each stop (the frame where the level jumps after the closure), the
first voiced frame after a voiced stop's release, the voice bar of a voiced
closure, and the aspiration between a voiceless stop's burst (or h) and the
voice. The frames of a target are averaged as log area ratios; the level is
their mean against the open vowel's. Targets no frame was found for are
left to phonemes.py's descriptions.

Output lines: name, level (dB against AA), voiced (0/1), frame count, and
K1-K10 times 1000. Deterministic.

The voice does not use these targets: put in place of phonemes.py's
descriptions (same levels, the ceilings through chip.py as before) they
scored worse on the development lists than the hand-set ones, whichever
group was replaced (rhyme, digits, sentence WER; the hand-set voice 0.53,
0.96, 0.65): vowels 0.50, 0.86, 0.80; vowels and their edges 0.41, 0.73,
0.83; fricatives and bursts 0.43, 0.88, 0.73; everything but aspiration
0.39, 0.75, 0.80.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

VOWELS = {'iy': 'IY', 'ih': 'IH', 'eh': 'EH', 'ae': 'AE', 'aa': 'AA', 'ao': 'AO',
          'uh': 'UH', 'uw': 'UW', 'ah': 'AH', 'ax': 'AX', 'er': 'ER'}
DIPHTHONGS = {'ey': 'EY', 'ow': 'OW', 'ay': 'AY', 'aw': 'AW', 'oy': 'OY'}
FRONT = ('iy', 'ih', 'ey', 'eh', 'ae')
PLACE = {'p': 'LAB', 'b': 'LAB', 'm': 'LAB', 'f': 'LAB', 'v': 'LAB',
         't': 'ALV', 'd': 'ALV', 'n': 'ALV', 's': 'ALV', 'z': 'ALV', 'th': 'ALV', 'dh': 'ALV',
         'sh': 'PAL', 'zh': 'PAL', 'ch': 'PAL', 'jh': 'PAL',
         'k': 'VEL', 'g': 'VEL', 'ng': 'VEL'}
SONORANTS = {'w': 'W', 'y': 'Y', 'r': 'R', 'l': 'L', 'm': 'M', 'n': 'N', 'ng': 'NG',
             'v': 'V', 'dh': 'DH'}
FRICATIVES = {'s': 'S', 'sh': 'SH', 'f': 'F', 'th': 'TH', 'z': 'Z', 'zh': 'ZH'}
BURST_OF = {'p': 'P', 't': 'T'}
RELEASE_OF = {'b': 'REL_B', 'd': 'REL_D'}
EDGE_DB = 6.0
ASPIRATING = {'p': 'LAB', 't': 'ALV', 'k': 'VEL', 'ch': 'PAL', 'hh': None}


def read_analysis(path):
    diphones = {}
    with open(path, encoding='ascii') as f:
        lines = f.read().split('\n')
    i = 0
    while i < len(lines) and lines[i]:
        name, count, mid = lines[i].split()
        count, mid = int(count), int(mid)
        frames = []
        for j in range(count):
            fields = lines[i + 1 + j].split()
            frames.append((int(fields[0]), float(fields[1]), [int(x) / 1000.0 for x in fields[2:]]))
        diphones[name] = (mid, frames)
        i += count + 1
    return diphones


def lar(k):
    k = max(-0.999, min(0.999, k))
    return math.log((1 - k) / (1 + k))


def from_lar(g):
    e = math.exp(g)
    return (1 - e) / (1 + e)


class Pool:
    def __init__(self):
        self.frames = {}

    def add(self, name, frame):
        self.frames.setdefault(name, []).append(frame)

    def result(self, name):
        frames = self.frames.get(name, [])
        if not frames:
            return None
        n = len(frames)
        ks = [from_lar(sum(lar(f[2][i]) for f in frames) / n) for i in range(10)]
        level = 10 * math.log10(sum(10 ** (f[1] / 10) for f in frames) / n)
        return level, ks, n


def gather(diphones):
    pool = Pool()
    for name in sorted(diphones):
        if '_' in name:
            continue
        a, b = name.split('-')
        mid, frames = diphones[name]
        n = len(frames)

        def take(target, indices, voiced):
            for i in indices:
                if 0 <= i < n and bool(frames[i][0]) == voiced:
                    pool.add(target, frames[i])

        # middles: the diphone's ends
        head, tail = (0, 1), (n - 2, n - 1)
        for phone, ends in ((a, head), (b, tail)):
            if phone in VOWELS:
                take(VOWELS[phone], ends, True)
            elif phone in SONORANTS:
                take(SONORANTS[phone], ends, True)
            elif phone in FRICATIVES:
                take(FRICATIVES[phone], ends, False)
            if phone in ('b', 'd', 'g'):
                take('VB', ends, True)
        # vowel edges and diphthong ends beside a consonant
        # the vowel's edge: its first (last) voiced frame within EDGE_DB of
        # the vowel's own level at the diphone's far end, found from the
        # signal rather than from the labelled boundary
        if a in PLACE and (b in VOWELS or b in DIPHTHONGS) and frames[-1][0]:
            v = VOWELS.get(b) or DIPHTHONGS[b] + '1'
            for i in range(max(0, mid - 3), n):
                if frames[i][0] and frames[i][1] >= frames[-1][1] - EDGE_DB:
                    take(v + '@' + PLACE[a], (i,), True)
                    break
        if b in PLACE and (a in VOWELS or a in DIPHTHONGS) and frames[0][0]:
            v = VOWELS.get(a) or DIPHTHONGS[a] + '2'
            for i in range(min(n - 1, mid + 3), -1, -1):
                if frames[i][0] and frames[i][1] >= frames[0][1] - EDGE_DB:
                    take(v + '@' + PLACE[b], (i,), True)
                    break
        # diphthong ends away from consonants' places
        if b in DIPHTHONGS:
            take(DIPHTHONGS[b] + '1', (mid + 2, mid + 3), True)
        if a in DIPHTHONGS:
            take(DIPHTHONGS[a] + '2', (mid - 3, mid - 2), True)
        # stops into a vowel: burst, release, aspiration
        if (b in VOWELS or b in DIPHTHONGS) and a in ('p', 't', 'k', 'b', 'd', 'g', 'ch', 'hh'):
            vowel = VOWELS.get(b) or DIPHTHONGS[b] + '1'
            burst = None
            for i in range(1, n):
                if frames[i][1] >= frames[i - 1][1] + 10 and frames[i][1] > 35:
                    burst = i
                    break
            if a == 'hh':
                burst = 0
            if burst is None:
                continue
            if a in BURST_OF:
                take('BURST_' + BURST_OF[a], (burst,), False)
            elif a == 'k':
                take('BURST_KF' if b in FRONT else 'BURST_KB', (burst,), False)
            if a in RELEASE_OF:
                take(RELEASE_OF[a], (burst, burst + 1), True)
            elif a == 'g':
                take('REL_GF' if b in FRONT else 'REL_GB', (burst, burst + 1), True)
            if a in ASPIRATING:
                i = burst + (0 if a == 'hh' else 1)
                while i < n and not frames[i][0]:
                    pool.add(vowel + '~H', frames[i])
                    if ASPIRATING[a]:
                        pool.add(vowel + '@' + ASPIRATING[a] + '~H', frames[i])
                    i += 1
    return pool


def main():
    args = sys.argv[1:]
    analysis = None
    if len(args) == 3 and args[0] == '--analysis':
        analysis, args = args[1], args[2:]
    if len(args) != 1:
        raise SystemExit('usage: inventory.py [--analysis FILE] OUT.txt')
    if analysis:
        diphones = read_analysis(analysis)
    else:
        import analyse
        import tempfile
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'analysis.txt')
            analyse.write_analysis(path)
            diphones = read_analysis(path)
    pool = gather(diphones)
    reference = pool.result('AA')[0]
    with open(args[0], 'w', encoding='ascii', newline='\n') as out:
        out.write('# Generated by tools/voice/inventory.py from the kal diphones; do not edit.\n')
        out.write('# name, level dB against AA, voiced, frames averaged, K1-K10 x 1000\n')
        for name in sorted(pool.frames):
            level, ks, n = pool.result(name)
            voiced = bool(pool.frames[name][0][0])
            out.write('%s %.1f %d %d %s\n' % (name, level - reference, 1 if voiced else 0, n,
                                            ' '.join('%d' % round(k * 1000) for k in ks)))


if __name__ == '__main__':
    main()
