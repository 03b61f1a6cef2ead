#!/usr/bin/env python3
"""Lists the frames of a chip bit stream, one line a frame: the time of
the frame's end (where the chip reaches it), energy and pitch indices, and
the peaks of the all-pole spectrum its coefficients make.

    python3 tools/voice/frames.py stream.bin
    voice_host -o stream.bin "text" out.wav        (the voice's stream)
    flite -t "text" -o f.wav && python3 tools/voice/encoder.py --stream f.wav f.bin

For comparing the frame sequences of the voice and of encoded speech
around a sound. Compared so at word onsets (development lists, through
the chip): flite's speech encoded gets the initial half of the rhyme test
no better than the voice does (0.57 against 0.58; its lead is in the
final consonants); its aspiration and f run some 10 dB nearer the vowel
than the voice's, yet the voice with its aspiration 6 or 12 dB louder
scored lower. Neither a voice onset at the vowel's own target instead of
its edge, nor a burst sent as one voiced pulse (a voiced frame at the
longest period after silence, heard only in its last period), nor an
onset pitch 3-4 quarter tones higher after voiceless consonants (rhyme
+0.02, sentence word error +0.04 to +0.07) was a gain.
"""

import math
import sys

import chip


def frames(data):
    """(energy, repeat, pitch, k indices) for every frame before the stop."""
    bits = [(byte >> b) & 1 for byte in data for b in range(8)]
    pos = 0

    def take(count):
        nonlocal pos
        v = 0
        for _ in range(count):
            v = (v << 1) | (bits[pos] if pos < len(bits) else 0)
            pos += 1
        return v

    k = [0] * 10
    out = []
    while pos < len(bits):
        energy = take(4)
        if energy == 15:
            break
        if energy == 0:
            out.append((0, 0, 0, None))
            continue
        repeat = take(1)
        pitch = take(6)
        if not repeat:
            for i in range(10 if pitch else 4):
                k[i] = take(chip.K_BITS[i])
            if not pitch:
                k[4:] = [0] * 6
        out.append((energy, repeat, pitch, list(k)))
    return out


def peaks(k_indices, voiced):
    """Frequencies (Hz) and levels (dB) of the spectrum's local maxima."""
    ks = [chip.K_TABLES[i][k_indices[i]] / 512.0 for i in range(10 if voiced else 4)]
    a = [1.0]
    for km in ks:
        m = len(a)
        a = [a[i] + (km * a[m - i] if 0 < i < m else 0.0) for i in range(m)] + [km]
    levels = []
    for step in range(161):
        w = math.pi * step / 160
        re = sum(c * math.cos(w * i) for i, c in enumerate(a))
        im = sum(-c * math.sin(w * i) for i, c in enumerate(a))
        levels.append(-10 * math.log10(re * re + im * im + 1e-12))
    out = []
    for i in range(1, 160):
        if levels[i] > levels[i - 1] and levels[i] >= levels[i + 1]:
            out.append((i * 25, levels[i]))
    return out


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    for n, (energy, repeat, pitch, k) in enumerate(frames(data)):
        t = (n + 1) * 25
        if not energy:
            print('%5d  silence' % t)
            continue
        text = ' '.join('%d:%.0f' % p for p in peaks(k, pitch != 0))
        print('%5d  E%-2d %s%-2s K1-3 %2d %2d %2d  %s' % (
            t, energy, 'r' if repeat else ' ', pitch if pitch else 'uv', k[0], k[1], k[2], text))


if __name__ == '__main__':
    main()
