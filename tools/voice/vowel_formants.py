#!/usr/bin/env python3
"""Formants of flite's vowels, analysed into this chip's frames.

    python3 tools/voice/vowel_formants.py [VOWEL...]

Speaks a dozen words of each vowel with flite (its default voice, 8 kHz;
the speech is analysis material only, nothing of it goes into the voice),
finds each vowel by flite's own segment times (-psdur), analyses the
speech as encoder.py does (the frame's end, pre-emphasis, order-10 LPC)
and averages the voiced frames of the vowel's middle (the first and last
thirds of a diphthong) as log area ratios. Prints, for each vowel, the
frame count and the peaks of the averaged envelope (Hz, with their height
in dB), beside the description phonemes.py gives it. The average smooths
the envelope, so close formants may merge: read the peaks as where the
energy lies, not as exact formants. Deterministic; about 20 s.

What it showed: flite's UW lies near 370 / 1460 Hz over words of every
context, where the voice had the back 300 / 870 Hz of 1952 (now 330 /
1300 Hz, see phonemes.py).
"""

import cmath
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import encoder  # noqa: E402
import inventory  # noqa: E402
import phonemes  # noqa: E402

# Common words of every consonant context, a vowel each (flite's kal voice
# says AH as AA, so AH has none).
WORDS = {
    'IY': 'see keep team need beat seed feet leave read meet piece seen tea',
    'IH': 'sit big it fish kid thing win bit this milk',
    'EH': 'bed red get set ten men said head best left',
    'AE': 'cat bad man had back that hand sat map last',
    'AA': 'hot stop rock got top father not lot job box',
    'AO': 'door law talk saw call bought caught dog long cause short',
    'UH': 'good book put could should look foot wood',
    'UW': 'do who food soon tooth moon shoe choose news loose boot pool rule suit room',
    'ER': 'bird her word turn first work heard girl',
    'EY': 'day same make late gate rain name take wait may pay',
    'OW': 'go no show road boat home note so told those',
    'AY': 'time like high side fight mine right wide line by',
    'AW': 'out now down house loud town cow sound',
    'OY': 'boy toy coin voice point join noise',
}
DIPHTHONGS = ('EY', 'OW', 'AY', 'AW', 'OY')


def predictor(ks):
    """1 + sum a_i z^-i from the reflection coefficients (chip's sign)."""
    a = []
    for m, k in enumerate(ks, 1):
        a = [a[i] + k * a[m - 2 - i] for i in range(m - 1)] + [k]
    return a


def peaks(ks):
    a = predictor(ks)
    env = []
    for f in range(50, 3950, 10):
        w = 2 * math.pi * f / encoder.RATE
        z = 1 + sum(ai * cmath.exp(-1j * w * (i + 1)) for i, ai in enumerate(a))
        env.append((f, -20 * math.log10(abs(z))))
    return [env[i] for i in range(1, len(env) - 1)
            if env[i][1] > env[i - 1][1] and env[i][1] >= env[i + 1][1]]


def spoken(word, scratch, opts):
    """flite's segments of a word (phone, start s, end s) and the analysis
    of its speech, a frame each 25 ms."""
    wav = os.path.join(scratch, 'word.wav')
    printed = subprocess.run(['flite', '-t', word, '-o', wav, '-psdur'], capture_output=True,
                             text=True, check=True).stdout.split()
    segments, start = [], 0.0
    for item in printed:
        phone, end = item.rsplit(':', 1)
        segments.append((phone.upper(), start, float(end)))
        start = float(end)
    x = [float(v) for v in encoder.read_wav(wav)]
    return segments, encoder.analyse(x, opts)


def average(vowel, share, scratch, opts):
    frames = []
    for word in WORDS[vowel].split():
        segments, analysis = spoken(word, scratch, opts)
        for phone, start, end in segments:
            if phone != vowel:
                continue
            lo, hi = start + (end - start) * share[0], start + (end - start) * share[1]
            for f, a in enumerate(analysis):
                # frame f is analysed where the chip reaches it, at its end
                if lo <= (f + 1) * encoder.FRAME / encoder.RATE <= hi and a.period:
                    frames.append(a.voiced_ks)
    if not frames:
        return None, 0
    n = len(frames)
    return [inventory.from_lar(sum(inventory.lar(k[i]) for k in frames) / n) for i in range(10)], n


def described(name):
    desc = phonemes.TARGETS[name][0]
    return ' '.join('%d' % f for f, _ in desc[1][:3])


def main():
    vowels = sys.argv[1:] or list(WORDS)
    opts = encoder.options(['-', '-'])
    with tempfile.TemporaryDirectory() as scratch:
        for vowel in vowels:
            if vowel in DIPHTHONGS:
                parts = [(vowel + '1', (0.1, 0.4)), (vowel + '2', (0.6, 0.95))]
            else:
                parts = [(vowel, (0.3, 0.7))]
            for name, share in parts:
                ks, n = average(vowel, share, scratch, opts)
                found = ' '.join('%d(%.0f)' % p for p in peaks(ks)) if ks else '-'
                print('%-4s %3d frames  flite %-36s voice %s' % (name, n, found, described(name)))


if __name__ == '__main__':
    main()
