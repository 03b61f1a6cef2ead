#!/usr/bin/env python3
"""Analyses the kal diphones into this chip's frames.

    python3 tools/voice/analyse.py OUT.txt

Each diphone is resynthesised (kal.py), brought down to 8 kHz and cut into
frames every HOP_MS; a window that would reach past the diphone's ends is
moved inside it. A frame is voiced when it is above the noise floor, its
energy lies low (first autocorrelation over TILT) and its waveform repeats
at a pitch period of 50-200 Hz or, failing that, it is loud and strongly
low-pass; a lone frame against both neighbours takes theirs. Voiced frames
are analysed after a
first-order pre-emphasis that takes off the spectral tilt of the chip's own
voiced excitation (its chirp falls about 25 dB from 0 to 4 kHz, as the
pre-emphasis rises), unvoiced ones as they are, since the chip's noise is
white. Order-10 autocorrelation LPC (Hamming window, a lag window of 60 Hz)
gives the reflection coefficients in the chip's sign convention; they are
left unquantised here. The level is the frame's RMS in dB.

Output lines: a diphone's name, its frame count and the frame where its
second phone begins (kal's own mark), then one line per frame: the pitch
period in samples (0: unvoiced), level (dB, one decimal) and K1-K10 times
1000. Deterministic; about 30 s on four processes.
"""

import math
import multiprocessing
import sys

import kal
import lpc

RATE = 8000
HOP_MS = 10
WINDOW = 200            # 25 ms
PREEMPHASIS = 0.9
ORDER = 10
TILT = 0.4


def lowpass_taps(n=127, cutoff=3850.0, rate=16000.0):
    taps = []
    mid = (n - 1) / 2
    for i in range(n):
        x = i - mid
        s = 2 * cutoff / rate * (math.sin(2 * math.pi * cutoff / rate * x) / (2 * math.pi * cutoff / rate * x) if x else 1.0)
        w = 0.54 - 0.46 * math.cos(2 * math.pi * i / (n - 1))
        taps.append(s * w)
    return taps


TAPS = lowpass_taps()


def downsample(signal):
    half = len(TAPS) // 2
    out = []
    padded = [0.0] * half + signal + [0.0] * half
    for n in range(0, len(signal), 2):
        acc = 0.0
        for i, t in enumerate(TAPS):
            acc += t * padded[n + i]
        out.append(acc)
    return out


HAMMING = [0.54 - 0.46 * math.cos(2 * math.pi * i / (WINDOW - 1)) for i in range(WINDOW)]


def autocorrelation(x, order):
    n = len(x)
    return [sum(x[i] * x[i + m] for i in range(n - m)) for m in range(order + 1)]


def reflection(r):
    """Levinson-Durbin (lpc.py); reflection coefficients in the chip's sign
    convention, kept inside the lattice's stable range."""
    _, ks = lpc.levinson(r)
    return [max(-0.995, min(0.995, k)) for k in ks]


def periodicity(x):
    """Best normalised autocorrelation over pitch lags 50-200 Hz."""
    best = 0.0
    best_lag = 0
    n = len(x)
    for lag in range(40, 161):
        if lag >= n - 40:
            break
        a = x[:n - lag]
        b = x[lag:]
        num = sum(p * q for p, q in zip(a, b))
        den = math.sqrt(sum(p * p for p in a) * sum(q * q for q in b)) or 1.0
        if num / den > best:
            best, best_lag = num / den, lag
    return best, best_lag


def lowband_share(x):
    """Share of the frame's energy below about 1 kHz (a 4-point moving
    average passes it)."""
    total = sum(v * v for v in x) or 1.0
    low = 0.0
    for i in range(3, len(x)):
        s = (x[i] + x[i - 1] + x[i - 2] + x[i - 3]) / 4
        low += s * s
    return low / total


def analyse(name):
    times, coefs, mid, residual, rate = GROUP[name]
    wave = downsample(kal.resynthesise(times, coefs, residual, rate))
    mid_time = times[mid] if mid < len(times) else times[-1]
    mid_frame = int(round(mid_time * 1000 / HOP_MS))
    frames = frames_of(wave)
    return name, min(mid_frame, len(frames)), frames


def frames_of(wave):
    """The frames of an 8 kHz waveform, every HOP_MS."""
    hop = RATE * HOP_MS // 1000
    count = max(1, (len(wave) + hop // 2) // hop)
    segs = []
    votes = []
    for f in range(count):
        centre = f * hop + hop // 2
        # windows stay inside the diphone: zeros past its ends would
        # weaken and smear the frames at the joins
        start = max(0, min(centre - WINDOW // 2, len(wave) - WINDOW))
        seg = [wave[i] if 0 <= i < len(wave) else 0.0 for i in range(start, start + WINDOW)]
        rms = math.sqrt(sum(v * v for v in seg) / WINDOW)
        # a longer stretch for the pitch: two periods of a low voice
        pstart = max(0, min(centre - 160, len(wave) - 320))
        pseg = [wave[i] if 0 <= i < len(wave) else 0.0 for i in range(pstart, pstart + 320)]
        low = lowband_share(seg)
        level = 20 * math.log10(rms + 1.0)
        strength, lag = periodicity(pseg)
        # the frame's own tilt: frication and bursts have their energy high
        # (a small first autocorrelation) even when the voice before them
        # still repeats in the longer stretch
        r0 = sum(v * v for v in seg) or 1.0
        tilt = sum(seg[i] * seg[i - 1] for i in range(1, WINDOW)) / r0
        voiced = rms > 30 and tilt > TILT and ((strength > 0.45 and low > 0.25) or (low > 0.5 and tilt > 0.7 and level > 45))
        segs.append((seg, level, lag))
        votes.append(voiced)
    # a single frame against both its neighbours is a slip of the detector
    for f in range(1, count - 1):
        if votes[f - 1] == votes[f + 1] != votes[f]:
            votes[f] = votes[f - 1]
    frames = []
    for (seg, level, lag), voiced in zip(segs, votes):
        if voiced:
            pre = [seg[0]] + [seg[i] - PREEMPHASIS * seg[i - 1] for i in range(1, WINDOW)]
        else:
            pre = seg
        w = [p * h for p, h in zip(pre, HAMMING)]
        r = autocorrelation(w, ORDER)
        if r[0] <= 0:
            ks = [0.0] * ORDER
        else:
            r[0] *= 1.0001
            # lag window: 60 Hz of bandwidth on every pole
            r = [r[m] * math.exp(-0.5 * (2 * math.pi * 60 * m / RATE) ** 2) for m in range(ORDER + 1)]
            ks = reflection(r)
        frames.append((lag if voiced else 0, level, ks))
    return frames


def _init():
    global GROUP
    GROUP = kal.read_group()


def write_analysis(path):
    names = sorted(kal.read_group())
    with multiprocessing.Pool(4, initializer=_init) as pool:
        results = pool.map(analyse, names, chunksize=16)
    with open(path, 'w', encoding='ascii', newline='\n') as out:
        for name, mid, frames in results:
            out.write('%s %d %d\n' % (name, len(frames), mid))
            for voiced, level, ks in frames:
                out.write('%d %.1f %s\n' % (voiced, level, ' '.join('%d' % round(k * 1000) for k in ks)))


def main():
    if len(sys.argv) != 2:
        raise SystemExit('usage: analyse.py OUT.txt')
    write_analysis(sys.argv[1])


if __name__ == '__main__':
    main()
