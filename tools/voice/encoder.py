#!/usr/bin/env python3
"""Encodes recorded speech into this chip's 25 ms frames.

    python3 tools/voice/encoder.py [options] in.wav out.wav
    ../shared/intelligibility/measure -j 4 'tools/voice/flite_chip.sh "{text}" {wav}'
    ../shared/intelligibility/measure-sentences -j 4 'tools/voice/flite_chip.sh -f {textfile} {wav}'

in.wav is any mono WAV (sox brings other rates to 8 kHz); out.wav is the
frame stream played through the emulated chip (voice_host --stream, named
by VOICE_HOST; build it as voice_host.cpp says), or with --stream the bit
stream itself, or with --wide the lattice's output before the chip's 8-bit
output stage (chipplay.py; a diagnosis, not what the chip plays).

Each frame is analysed where the chip reaches it: the chip reads a frame
and moves every parameter towards it over eight periods of 25 samples, so
the values belong to the frame's end, not its middle. A 25 ms Hamming
window there gives the level and order-10 LPC (after the pre-emphasis that
takes off the tilt of the chip's voiced chirp; unvoiced frames as they are,
K1-K4 only), a 40 ms stretch the pitch. K goes to the nearest table entries;
the energy index is the one whose steady output has the frame's RMS
(compressed 20% towards the loud frames), under the frame's ceiling: the
largest index at which the frame held steady neither reaches full scale
nor wraps an inner node of the lattice. A voiceless frame at energy index
1-2 right after a voiced one (a closure) is made silence: its noise would
go through K1-K4 of a closure, often a resonance near 0 Hz that the loud
vowel's state in the lattice rings on for tens of milliseconds. --search 1 instead chooses each
frame's energy and voicing among nearby variants by the level and band
spectrum of the chip's own output over the frame and the next.

flite's speech (default voice, 8 kHz) through it, development lists,
rhyme / digits (standard error of rhyme about 0.04):
  the first version (analysis at the frame's end, no ceilings)  0.47 / 0.79
  + clipping-safe ceilings                                       0.57 / 0.85
  + level search through the chip (--search 1)                   0.59 / 0.82
  analysis on the frame's end exactly, 30 Hz lag window,
    20% level compression                                        0.60 / 0.91
  + a quiet voiceless frame after a voiced one made silence      0.60-0.61 / 0.93
    (the defaults: carrier rhyme 0.62, sentence WER 0.60 on the
    development list, 0.56 on tools/voice/sentences-heldout.txt)
  the same, lattice output before the 8-bit stage (--wide)       0.63-0.65 / 0.91-0.93
  flite itself                                                   0.71 / 0.93
Without clipping and wrapping, what is left is the 8-bit output stage: it
costs about 0.05 rhyme (weak sounds get few steps). The same analysis
through a floating-point lattice with the chip's excitation, linear
interpolation and 25 ms frames: 0.65 / 0.91; with the chip's K tables 0.67
/ 0.90; with its energy table too 0.63 / 0.93. No gain measured from:
silence floors of 30-60 dB, pre-emphasis 0.8-0.95, windows of 20-32 ms,
the analysis at the frame's middle, the band-spectrum term of the search,
a gap or a quiet last voiced frame before voiceless sounds, a last
voiced frame with K5-K10 at zero (the chip clears them at once when a
voiceless frame is read, while the voice goes on for seven periods:
0.59 / 0.85), lowering energies until the chip's own output does not clip
(--fit 1), a 30% higher pitch.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import chip  # noqa: E402
import chipplay  # noqa: E402
import lpc  # noqa: E402

RATE = 8000
FRAME = 200              # samples per chip frame (25 ms)
ORDER = 10


def read_wav(path):
    with wave.open(path, 'rb') as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = w.readframes(w.getnframes())
    if rate != RATE or width != 2 or channels != 1:
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, 'x.wav')
            subprocess.run(['sox', path, '-r', str(RATE), '-c', '1', '-b', '16', out], check=True)
            return read_wav(out)
    n = len(data) // 2
    return [int.from_bytes(data[2 * i:2 * i + 2], 'little', signed=True) for i in range(n)]


def write_wav(path, samples):
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b''.join(int(v).to_bytes(2, 'little', signed=True) for v in samples))


def hamming(n):
    return [0.54 - 0.46 * math.cos(2 * math.pi * i / (n - 1)) for i in range(n)]


def segment(x, centre, length):
    start = centre - length // 2
    return [x[i] if 0 <= i < len(x) else 0.0 for i in range(start, start + length)]


def autocorrelation(x, order):
    n = len(x)
    return [sum(x[i] * x[i + m] for i in range(n - m)) for m in range(order + 1)]


def pitch_of(x, lo=20, hi=160):
    """(strength, period): the best normalised autocorrelation over lags
    lo-hi, refined to the lag of its first strong multiple-free peak."""
    n = len(x)
    energy = [0.0]
    for v in x:
        energy.append(energy[-1] + v * v)
    scores = {}
    for lag in range(lo, hi + 1):
        m = n - lag
        if m < 80:
            break
        num = 0.0
        for i in range(m):
            num += x[i] * x[i + lag]
        den = math.sqrt((energy[m] - energy[0]) * (energy[n] - energy[lag])) or 1.0
        scores[lag] = num / den
    if not scores:
        return 0.0, 0
    best = max(scores, key=lambda k: scores[k])
    # a period that divides the best one and repeats nearly as well is the
    # true one (the best lag is often two periods)
    for d in (3, 2):
        near = [lag for lag in range(best // d - 2, best // d + 3) if lag in scores]
        if near:
            lag = max(near, key=lambda k: scores[k])
            if scores[lag] >= 0.85 * scores[best]:
                best = lag
                break
    return scores[best], best


def lpc_of(seg, ham, emphasis, opts):
    """Reflection coefficients of a segment, after pre-emphasis."""
    pre = [seg[0]] + [seg[i] - emphasis * seg[i - 1] for i in range(1, len(seg))]
    w = [p * h for p, h in zip(pre, ham)]
    r = autocorrelation(w, ORDER)
    if r[0] <= 0:
        return [0.0] * ORDER
    r[0] *= 1.0001
    r = [r[m] * math.exp(-0.5 * (2 * math.pi * opts.bandwidth * m / RATE) ** 2) for m in range(ORDER + 1)]
    _, ks = lpc.levinson(r)
    return [max(-0.995, min(0.995, k)) for k in ks]


class Analysis:
    """One chip frame's measurement: period in samples (0 unvoiced), RMS of
    the speech, reflection coefficients."""

    def __init__(self, period, rms, ks, strength):
        self.period = period
        self.rms = rms
        self.voiced_ks, self.unvoiced_ks = ks
        self.strength = strength

    @property
    def ks(self):
        return self.voiced_ks if self.period else self.unvoiced_ks


def analyse(x, opts):
    """Parameters for each chip frame, measured where the chip reaches them:
    at the end of the frame (its last interpolation period)."""
    count = (len(x) + FRAME - 1) // FRAME + 1
    win = opts.window
    ham = hamming(win)
    out = []
    for f in range(count):
        centre = f * FRAME + FRAME - opts.lead
        seg = segment(x, centre, win)
        rms = math.sqrt(sum((v * h) ** 2 for v, h in zip(seg, ham)) / sum(h * h for h in ham))
        strength, period = pitch_of(segment(x, centre, opts.pitch_window))
        r0 = sum(v * v for v in seg) or 1.0
        tilt = sum(seg[i] * seg[i - 1] for i in range(1, win)) / r0
        voiced = strength > opts.voicing and tilt > opts.tilt
        out.append(Analysis(period if voiced else 0, rms, (lpc_of(seg, ham, opts.emphasis, opts), lpc_of(seg, ham, 0.0, opts)), strength))
    # a lone frame against both its neighbours is a slip of the detector
    for f in range(1, count - 1):
        a, b, c = out[f - 1], out[f], out[f + 1]
        if bool(a.period) == bool(c.period) != bool(b.period):
            b.period = 0 if not a.period else round((a.period + c.period) / 2)
    return out


_unit = {}


def steady(k_idx, period):
    """(RMS, peak, largest inner node) of the chip's output at energy value 1
    for a frame held steady (chip.py's floating-point lattice)."""
    key = (tuple(k_idx if period else k_idx[:4]), period)
    if key not in _unit:
        _unit[key] = chip.run_unit(list(k_idx), period, 1200)
    return _unit[key]


def unit_rms(k_idx, period):
    return steady(k_idx, period)[0]


def nominal(a, scale):
    """A frame whose steady output has the analysed level and envelope, and
    the energy value it wants (unquantised)."""
    k_idx = chip.quantise_k(a.ks)
    pitch = chip.nearest_pitch_index(a.period) if a.period else 0
    if not a.period:
        k_idx[4:] = [0] * 6
    period = chip.PITCH[pitch] if pitch else 0
    return pitch, k_idx, a.rms * scale / unit_rms(k_idx, period)


def energy_index(e):
    if e < 0.5:
        return 0
    return min(range(1, 15), key=lambda j: abs(math.log(chip.ENERGY[j] / e)))


def to_frames(analysis, opts):
    """Chip frames (energy index, pitch index, K indices), each the nearest
    to its analysis. Returns the frames and the scale from the speech's
    amplitude to the chip's output."""
    peak = max(a.rms for a in analysis) or 1.0
    wanted = []
    for a in analysis:
        pitch, k_idx, e = nominal(a, 1.0)
        wanted.append(e if a.rms > peak * 10 ** (-opts.floor / 20) else 0.0)
    top = sorted(wanted)[int(0.98 * (len(wanted) - 1))] or 1.0
    scale = chip.ENERGY[opts.top] / top
    # the chip's 8-bit output leaves weak sounds few steps: bring them up
    # towards the loud ones
    wanted = [e * (top / e) ** opts.compress if e else 0.0 for e in wanted]
    frames = []
    for a, e in zip(analysis, wanted):
        pitch, k_idx, _ = nominal(a, 1.0)
        frames.append((min(energy_index(e * scale), ceiling(k_idx, pitch, opts.ceiling)), pitch, k_idx))
    if opts.fit:
        frames = fit_level(frames, [e * scale for e in wanted], scale, opts)
    silence_closures(frames, opts.closure)
    return frames, scale


def silence_closures(frames, limit=2):
    """A voiceless frame at energy index limit or lower right after a voiced
    one becomes silence (in place)."""
    for i in range(1, len(frames)):
        before, now = frames[i - 1], frames[i]
        if before[0] and before[1] and 0 < now[0] <= limit and not now[1]:
            frames[i] = (0,) + tuple(now[1:])


_ceilings = {}


def ceiling(k_idx, pitch, enabled=True, output=True):
    """The largest energy index at which the frame held steady neither
    reaches full scale (unless output is False) nor wraps an inner node of
    the lattice."""
    if not enabled:
        return 14
    period = chip.PITCH[pitch] if pitch else 0
    key = (tuple(k_idx), period, output)
    if key not in _ceilings:
        _, peak, worst = steady(k_idx, period)
        best = 1
        for index in range(1, 15):
            e = chip.ENERGY[index]
            if (output and peak * e > chip.UNCLIPPED) or worst * e > 16000:
                break
            best = index
        _ceilings[key] = best
    return _ceilings[key]


def fit_level(frames, analysis, scale, opts):
    """Each frame in turn at the energy it wants, lowered while the chip's
    output over it reaches full scale; the steady frame's ceiling only
    guards the lattice's inner nodes."""
    state = chipplay.Chip()
    state.samples(chipplay.SCHEDULE[chipplay.FRAME - chipplay.PERIOD:])
    out = []
    for f, want in zip(frames, analysis):
        energy, pitch, k_idx = f
        if energy:
            energy = min(energy_index(want), ceiling(k_idx, pitch, True, False))
        while True:
            trial = state.copy()
            y = trial.run((energy, pitch, k_idx))
            if energy <= 1 or max(abs(v) for v in y) < chip.UNCLIPPED:
                break
            energy -= 1
        state = trial
        out.append((energy, pitch, k_idx))
    return out


def block_db(samples, start, count, floor, span=100):
    """Level in dB around each of count interpolation periods from start
    (span samples centred on the period: longer than a pitch period, so a
    voiced level does not beat with the pulses), floored."""
    out = []
    for b in range(count):
        s = start + b * chipplay.PERIOD + chipplay.PERIOD // 2 - span // 2
        seg = samples[max(0, s):max(0, s + span)]
        p = sum(v * v for v in seg) / span
        out.append(max(floor, 10 * math.log10(p + 1e-9)))
    return out


def _fft(a):
    """Radix-2 FFT of a list of complex numbers (length a power of two)."""
    n = len(a)
    if n == 1:
        return a
    even, odd = _fft(a[0::2]), _fft(a[1::2])
    out = [0j] * n
    for k in range(n // 2):
        t = TWIDDLE[n][k] * odd[k]
        out[k] = even[k] + t
        out[k + n // 2] = even[k] - t
    return out


SPAN = 128
TWIDDLE = {1 << m: [complex(math.cos(-2 * math.pi * k / (1 << m)), math.sin(-2 * math.pi * k / (1 << m)))
                    for k in range((1 << m) // 2)] for m in range(1, 8)}
HANN = [0.5 - 0.5 * math.cos(2 * math.pi * (i + 0.5) / SPAN) for i in range(SPAN)]
HANN_POWER = sum(h * h for h in HANN)


def _bands():
    """FFT bins of 16 bands even on a mel-like scale from 100 Hz to 4 kHz."""
    mel = lambda f: 2595 * math.log10(1 + f / 700)
    edges = [700 * (10 ** ((mel(100) + (mel(4000) - mel(100)) * b / 16) / 2595) - 1) for b in range(17)]
    out = []
    for b in range(16):
        lo = int(edges[b] * SPAN / RATE)
        hi = max(lo + 1, int(edges[b + 1] * SPAN / RATE))
        out.append((lo, hi))
    return out


BANDS = _bands()


def band_db(samples, centre, floor):
    """Level in dB of each band of the 128 samples around centre, per
    sample, floored."""
    s = centre - SPAN // 2
    seg = [complex((samples[i] if 0 <= i < len(samples) else 0.0) * h) for i, h in zip(range(s, s + SPAN), HANN)]
    spectrum = _fft(seg)
    power = [abs(v) ** 2 for v in spectrum[:SPAN // 2 + 1]]
    out = []
    for lo, hi in BANDS:
        p = sum(power[lo:hi]) / ((hi - lo) * HANN_POWER)
        out.append(max(floor, 10 * math.log10(p + 1e-9)))
    return out


def search(x, analysis, opts):
    """Analysis by synthesis: every frame in turn is chosen among variants
    of its nearest frame (other energies, silence, the other voicing) by
    the chip's output level over it and the next frame, the next frame
    taken as its nearest."""
    first, scale = to_frames(analysis, opts)
    peak_db = max(block_db(x, 0, len(x) // chipplay.PERIOD, -99))
    floor = peak_db - opts.range
    target = block_db(x, opts.delay, len(first) * 8 + 8, floor)
    hop = FRAME // opts.blocks
    spectra = [band_db(x, opts.delay + b * hop + hop // 2, floor) for b in range((len(first) + 2) * opts.blocks)]
    gain_db = 20 * math.log10(scale)
    state = chipplay.Chip()
    state.samples(chipplay.SCHEDULE[chipplay.FRAME - chipplay.PERIOD:])
    chosen = []
    prefix = [0] * 100
    for i, a in enumerate(analysis):
        e0, pitch, k_idx = first[i]
        top = ceiling(k_idx, pitch, opts.ceiling)
        following = first[i + 1] if i + 1 < len(first) else (0, 0, [0] * 10)
        low = 1 if pitch and following[0] and not following[1] else max(1, e0 - 3)
        cands = {(e, pitch, tuple(k_idx)) for e in range(low, min(top, e0 + 2) + 1)}
        cands.add((0, pitch, tuple(k_idx)))
        following_voiced = i + 1 < len(first) and first[i + 1][0] and first[i + 1][1]
        if a.period and opts.voicing_search and not following_voiced:
            u = Analysis(0, a.rms, (a.voiced_ks, a.unvoiced_ks), a.strength)
            _, uk, ue = nominal(u, scale)
            ue = energy_index(ue)
            for e in range(1, max(1, ue) + 1):
                cands.add((e, 0, tuple(uk)))
        following = first[i + 1] if i + 1 < len(first) else (0, 0, [0] * 10)
        best = None
        for c in sorted(cands):
            trial = state.copy()
            y = prefix + trial.run((c[0], c[1], list(c[2])))
            y += trial.run(following)
            got = block_db(y, 100, 16, floor + gain_db)
            err = sum((g - gain_db - t) ** 2 for g, t in zip(got, target[i * 8:i * 8 + 16]))
            if opts.spectral:
                for b in range(2 * opts.blocks):
                    got = band_db(y, 100 + b * hop + hop // 2, floor + gain_db)
                    want = spectra[i * opts.blocks + b]
                    err += opts.spectral * sum((g - gain_db - t) ** 2 for g, t in zip(got, want)) / len(BANDS)
            if best is None or err < best[0]:
                best = (err, c)
        c = best[1]
        frame = (c[0], c[1], list(c[2]))
        prefix = state.run(frame)[-100:]
        chosen.append(frame)
    return chosen


def bit_stream(frames):
    """The chip's bit stream: two silent frames, the frames, a stop frame."""
    bits = []

    def put(value, count):
        bits.extend((value >> b) & 1 for b in range(count - 1, -1, -1))

    put(0, 4)
    put(0, 4)
    for energy, pitch, k in frames:
        put(energy, 4)
        if energy:
            put(0, 1)
            put(pitch, 6)
            for i in range(10 if pitch else 4):
                put(k[i], chip.K_BITS[i])
    put(15, 4)
    bits += [0] * (-len(bits) % 8)
    data = bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))
    return data + bytes(max(0, 9 - len(data)))


def play(stream, wav):
    with tempfile.NamedTemporaryFile(suffix='.stream', delete=False) as f:
        f.write(stream)
        name = f.name
    try:
        subprocess.run([os.environ.get('VOICE_HOST', 'voice_host'), '--stream', name, wav], check=True)
    finally:
        os.unlink(name)


def options(argv=None):
    p = argparse.ArgumentParser(description='Encodes speech into chip frames.')
    p.add_argument('input')
    p.add_argument('output')
    p.add_argument('--stream', action='store_true', help='write the bit stream, not a WAV')
    p.add_argument('--window', type=int, default=200)
    p.add_argument('--pitch-window', type=int, default=320)
    p.add_argument('--lead', type=int, default=0, help='samples before the frame end the analysis is centred on')
    p.add_argument('--emphasis', type=float, default=0.9)
    p.add_argument('--bandwidth', type=float, default=30.0)
    p.add_argument('--voicing', type=float, default=0.5)
    p.add_argument('--tilt', type=float, default=0.2)
    p.add_argument('--floor', type=float, default=45.0, help='dB below the peak that is silence')
    p.add_argument('--top', type=int, default=14, help='energy index of the loud frames')
    p.add_argument('--ceiling', type=int, default=1)
    p.add_argument('--closure', type=int, default=2, help='a voiceless frame after a voiced one at this energy index or lower is silence')
    p.add_argument('--fit', type=int, default=0, help='lower each frame\'s energy while the chip\'s output over it clips')
    p.add_argument('--compress', type=float, default=0.2, help='share of each frame level\'s distance below the loud frames taken off')
    p.add_argument('--wide', action='store_true', help='diagnosis: the lattice output before the 8-bit output stage')
    p.add_argument('--vu-gap', type=int, default=0)
    p.add_argument('--spectral', type=float, default=1.0, help='weight of the band levels in the search')
    p.add_argument('--blocks', type=int, default=4, help='spectra per frame in the search')
    p.add_argument('--search', type=int, default=0, help='analysis by synthesis (0: nearest frames)')
    p.add_argument('--voicing-search', type=int, default=1)
    p.add_argument('--range', type=float, default=50.0, help='dB below the peak the level match ignores')
    p.add_argument('--delay', type=int, default=0, help='samples the source leads the chip by')
    return p.parse_args(argv)


def main():
    opts = options()
    x = [float(v) for v in read_wav(opts.input)]
    analysis = analyse(x, opts)
    frames = search(x, analysis, opts) if opts.search else to_frames(analysis, opts)[0]
    stream = bit_stream(frames)
    if opts.wide:
        c = chipplay.Chip()
        y = c.samples(chipplay.SCHEDULE[chipplay.FRAME - chipplay.PERIOD:])
        for f in [(0, 0, [0] * 10)] * 2 + list(frames):
            c.run(f, y)
        write_wav(opts.output, [v * 16 for v in y])
    elif opts.stream:
        with open(opts.output, 'wb') as f:
            f.write(stream)
    else:
        play(stream, opts.output)


if __name__ == '__main__':
    main()
