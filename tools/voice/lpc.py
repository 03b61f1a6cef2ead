"""From formant descriptions to the chip's reflection coefficients.

A sound is described by its power spectrum: either a cascade of resonances
(all-pole, the vocal tract of vowels and sonorants) or a sum of parallel
resonances with their own levels (frication and bursts). The spectrum is
sampled densely, turned into an autocorrelation by a cosine transform, and
the Levinson-Durbin recursion gives the order-10 all-pole fit and its
reflection coefficients.
"""

import math

from chip import SAMPLE_RATE

GRID = 2048


def _resonance_power(freq, bandwidth, w):
    """Power response at angular frequency w (radians per sample) of one
    analogue two-pole resonator, unit gain at 0 Hz as in a cascade formant
    synthesiser. The analogue response is used so that resonances near the
    top of the 4 kHz band are not lifted by their mirror image above it."""
    f = w * SAMPLE_RATE / (2.0 * math.pi)
    sigma = bandwidth / 2.0
    # H(s) = (sigma^2 + f0^2) / ((s + sigma)^2 + f0^2), s = j f (in Hz units)
    num = sigma * sigma + freq * freq
    re = sigma * sigma + freq * freq - f * f
    im = 2.0 * sigma * f
    return num * num / (re * re + im * im)


# The chip's voiced excitation (its chirp) and a cascade of resonators
# with unit gain at 0 Hz together fall off faster than voiced speech does
# near the top of the 4 kHz band; a first-order lift of 6 dB per octave
# above this corner restores the level of the third and higher formants.
# The corner was chosen by the recogniser's scores over a range of corners
# (300 Hz to none), not for any word.
EMPHASIS_HZ = 2500.0


def cascade_spectrum(formants, emphasis=True):
    """formants: list of (frequency Hz, bandwidth Hz)."""
    spectrum = []
    for i in range(GRID):
        w = math.pi * (i + 0.5) / GRID
        f = (i + 0.5) * SAMPLE_RATE / 2.0 / GRID
        p = 1.0 + (f / EMPHASIS_HZ) ** 2 if emphasis else 1.0
        for fr, b in formants:
            p *= _resonance_power(fr, b, w)
        spectrum.append(p)
    return spectrum


def parallel_spectrum(resonances, highpass=None):
    """resonances: list of (frequency Hz, bandwidth Hz, level dB); the
    resonators' amplitude responses add as a parallel synthesiser's do
    (magnitudes, no phase interaction), on top of a floor 40 dB down.
    highpass: corner (Hz) of a 24 dB per octave high-pass that takes the
    low skirts off the resonators, as the front cavity's filtering does for
    the sibilants."""
    spectrum = []
    for i in range(GRID):
        w = math.pi * (i + 0.5) / GRID
        f = (i + 0.5) * SAMPLE_RATE / 2.0 / GRID
        a = 0.01
        for fr, b, level in resonances:
            peak = _resonance_power(fr, b, 2.0 * math.pi * fr / SAMPLE_RATE)
            a += 10.0 ** (level / 20.0) * math.sqrt(_resonance_power(fr, b, w) / peak)
        p = a * a
        if highpass:
            x = (f / highpass) ** 4
            p *= (x / (1.0 + x)) ** 2
        spectrum.append(p + 1e-4)
    return spectrum


def autocorrelation(spectrum, order=10):
    r = []
    for m in range(order + 1):
        s = 0.0
        for i, p in enumerate(spectrum):
            s += p * math.cos(m * math.pi * (i + 0.5) / GRID)
        r.append(s / GRID)
    return r


def levinson(r):
    """Returns (predictor a[1..p] with A(z) = 1 + sum a_i z^-i, reflection
    coefficients k[1..p] in the same sign convention: k_m = a_m of order m)."""
    order = len(r) - 1
    a = [0.0] * (order + 1)
    a[0] = 1.0
    err = r[0]
    ks = []
    for m in range(1, order + 1):
        acc = r[m]
        for i in range(1, m):
            acc += a[i] * r[m - i]
        k = -acc / err
        new = a[:]
        for i in range(1, m):
            new[i] = a[i] + k * a[m - i]
        new[m] = k
        a = new
        err *= (1.0 - k * k)
        ks.append(k)
    return a[1:], ks


def reflection(spectrum):
    """Reflection coefficients for the chip's lattice. In the lattice
    y(n) = x(n) - K1 y(n-1) at order 1, so the chip's K_m is the last
    coefficient a_m of the order-m polynomial 1 + sum a_i z^-i."""
    _, ks = levinson(autocorrelation(spectrum))
    return [max(-0.999, min(0.999, k)) for k in ks]


def lattice_impulse(ks, n=64):
    """Float model of the chip's lattice, for the self-check below."""
    p = len(ks)
    backward = [0.0] * p
    out = []
    for t in range(n):
        f = 1.0 if t == 0 else 0.0
        forward = [0.0] * (p + 1)
        forward[p] = f
        for j in range(p - 1, -1, -1):
            forward[j] = forward[j + 1] - ks[j] * backward[j]
        for j in range(p - 1, 0, -1):
            backward[j] = backward[j - 1] + ks[j - 1] * forward[j - 1]
        backward[0] = forward[0]
        out.append(forward[0])
    return out


def direct_impulse(a, n=64):
    out = []
    for t in range(n):
        y = 1.0 if t == 0 else 0.0
        for i, ai in enumerate(a, start=1):
            if t - i >= 0:
                y -= ai * out[t - i]
        out.append(y)
    return out


def self_check():
    """The lattice with our reflection coefficients must realise 1/A(z)."""
    spectrum = cascade_spectrum([(500, 80), (1500, 100), (2500, 150), (3300, 250), (3750, 250)], False)
    a, ks = levinson(autocorrelation(spectrum))
    la = lattice_impulse(ks)
    da = direct_impulse(a)
    worst = max(abs(x - y) for x, y in zip(la, da))
    if worst > 1e-6:
        raise SystemExit("lattice sign convention check failed: %g" % worst)
