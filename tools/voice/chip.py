"""The speech chip's standard coefficient set and an exact integer model of
its excitation and lattice filter, used to quantise and calibrate frames.

The tables are the chip's own (the set it uses after a reset as variant 9);
the model follows the chip's fixed-point arithmetic so that the generator
can see clipping and internal wrap-around exactly as the chip would make
them.
"""

ENERGY = [0, 1, 2, 3, 4, 6, 8, 11, 16, 23, 33, 47, 63, 85, 114, 0]

PITCH = [0, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
         31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 46, 48, 50, 52,
         53, 56, 58, 60, 62, 65, 68, 70, 72, 76, 78, 80, 84, 86, 91, 94, 98,
         101, 105, 109, 114, 118, 122, 127, 132, 137, 142, 148, 153, 159]

K_TABLES = [
    [-501, -498, -497, -495, -493, -491, -488, -482, -478, -474, -469, -464,
     -459, -452, -445, -437, -412, -380, -339, -288, -227, -158, -81, -1, 80,
     157, 226, 287, 337, 379, 411, 436],
    [-328, -303, -274, -244, -211, -175, -138, -99, -59, -18, 24, 64, 105,
     143, 180, 215, 248, 278, 306, 331, 354, 374, 392, 408, 422, 435, 445,
     455, 463, 470, 476, 506],
    [-441, -387, -333, -279, -225, -171, -117, -63, -9, 45, 98, 152, 206, 260,
     314, 368],
    [-328, -273, -217, -161, -106, -50, 5, 61, 116, 172, 228, 283, 339, 394,
     450, 506],
    [-328, -282, -235, -189, -142, -96, -50, -3, 43, 90, 136, 182, 229, 275,
     322, 368],
    [-256, -212, -168, -123, -79, -35, 10, 54, 98, 143, 187, 232, 276, 320,
     365, 409],
    [-308, -260, -212, -164, -117, -69, -21, 27, 75, 122, 170, 218, 266, 314,
     361, 409],
    [-256, -161, -66, 29, 124, 219, 314, 409],
    [-256, -176, -96, -15, 65, 146, 226, 307],
    [-205, -132, -59, 14, 87, 160, 234, 307],
]

K_BITS = [5, 5, 4, 4, 4, 4, 4, 3, 3, 3]

CHIRP = [0, 3, 15, 40, 76, 108, 113, 80, 37, 38, 76, 68, 26, 50, 59, 19, 55,
         26, 37, 31, 29] + [0] * 31

SAMPLE_RATE = 8000
FULL_SCALE = 2047          # the largest lattice output the 8-bit output keeps
# The largest lattice output magnitude whose 8-bit output stays off the two
# full-scale codes: the output keeps bits 11-4, so 2032 already gives 127
# (32767 widened) and -2033 gives -128 (-32768).
UNCLIPPED = 2031


def quantise_k(k):
    """Nearest table index for each of ten reflection coefficients (-1..1)."""
    out = []
    for i, value in enumerate(k):
        target = value * 512.0
        table = K_TABLES[i]
        best = min(range(len(table)), key=lambda j: (abs(table[j] - target), j))
        out.append(best)
    return out


def _r10(a):
    a &= 0x3FF
    return a - 0x400 if a >= 0x200 else a


def _r15(b):
    b &= 0x7FFF
    return b - 0x8000 if b >= 0x4000 else b


def _product(a, b):
    return (_r10(a) * _r15(b)) >> 9


def run(k_indices, energy, period, samples, seed=0x1FFF):
    """Drives the lattice with fixed parameters (energy: the chip's energy
    value, not its index). period 0 means noise.

    Returns (outputs before the 8-bit reduction, worst internal magnitude).
    """
    k = [K_TABLES[i][k_indices[i]] for i in range(10)]
    if period == 0:
        k[4:] = [0] * 6          # unvoiced frames carry no K5-K10
    forward = [0] * 11
    backward = [0] * 10
    noise = seed
    counter = 0
    out = []
    worst = 0
    for _ in range(samples):
        if period == 0:
            excitation = -64 if noise & 1 else 64
        else:
            c = CHIRP[counter] if counter <= 50 else CHIRP[51]
            excitation = c - 256 if c >= 128 else c
        for _ in range(20):
            fb = ((noise >> 12) ^ (noise >> 3) ^ (noise >> 2) ^ noise) & 1
            noise = ((noise << 1) | fb) & 0xFFFF
        forward[10] = _product(energy, excitation * 64)
        for j in range(9, -1, -1):
            forward[j] = forward[j + 1] - _product(k[j], backward[j])
        for j in range(9, 0, -1):
            backward[j] = backward[j - 1] + _product(k[j - 1], forward[j - 1])
        backward[0] = forward[0]
        worst = max(worst, max(abs(v) for v in forward), max(abs(v) for v in backward))
        out.append(_r15(forward[0]))
        if period:
            counter += 1
            if counter >= period:
                counter = 0
    return out, worst


def run_unit(k_indices, period, samples, seed=0x1FFF):
    """The lattice in floating point at energy value 1, for calibration: the
    chip's arithmetic is linear in the energy until it clips or wraps, so
    (rms, peak, worst internal magnitude) at energy E are these times E."""
    k = [K_TABLES[i][k_indices[i]] / 512.0 for i in range(10)]
    if period == 0:
        k[4:] = [0.0] * 6
    forward = [0.0] * 11
    backward = [0.0] * 10
    noise = seed
    counter = 0
    total = 0.0
    peak = 0.0
    worst = 0.0
    for n in range(samples):
        if period == 0:
            excitation = -64 if noise & 1 else 64
        else:
            c = CHIRP[counter] if counter <= 50 else CHIRP[51]
            excitation = c - 256 if c >= 128 else c
        for _ in range(20):
            fb = ((noise >> 12) ^ (noise >> 3) ^ (noise >> 2) ^ noise) & 1
            noise = ((noise << 1) | fb) & 0xFFFF
        forward[10] = excitation * 64 / 512.0
        for j in range(9, -1, -1):
            forward[j] = forward[j + 1] - k[j] * backward[j]
        for j in range(9, 0, -1):
            backward[j] = backward[j - 1] + k[j - 1] * forward[j - 1]
        backward[0] = forward[0]
        worst = max(worst, max(abs(v) for v in forward), max(abs(v) for v in backward))
        if n >= samples // 4:
            total += forward[0] * forward[0]
        peak = max(peak, abs(forward[0]))
        if period:
            counter += 1
            if counter >= period:
                counter = 0
    rms = (total / (samples - samples // 4)) ** 0.5
    return rms, peak, worst


def nearest_pitch_index(period):
    """Voiced pitch index whose period in samples is closest to period."""
    return min(range(1, 64), key=lambda i: (abs(PITCH[i] - period), i))


def _lattice_unit(k_indices, excitation, samples, inner=False):
    """The voiced lattice in floating point at energy value 1, from rest,
    driven by the given excitation (zero after its end). Returns the output
    and, when asked, the largest inner magnitude over the largest output
    magnitude."""
    k = [K_TABLES[i][k_indices[i]] / 512.0 for i in range(10)]
    forward = [0.0] * 11
    backward = [0.0] * 10
    out = []
    largest = 0.0
    for n in range(samples):
        forward[10] = (excitation[n] if n < len(excitation) else 0) * 64 / 512.0
        for j in range(9, -1, -1):
            forward[j] = forward[j + 1] - k[j] * backward[j]
        for j in range(9, 0, -1):
            backward[j] = backward[j - 1] + k[j - 1] * forward[j - 1]
        backward[0] = forward[0]
        if inner:
            largest = max(largest, max(abs(v) for v in forward[1:10]), max(abs(v) for v in backward[1:]))
        out.append(forward[0])
    peak = max(abs(v) for v in out)
    return out, (largest / peak if peak else 0.0)


def _chirp(period):
    """One pitch period of the voiced excitation: the chirp, cut by a
    period shorter than it."""
    pulse = []
    for counter in range(period):
        c = CHIRP[counter] if counter <= 50 else CHIRP[51]
        pulse.append(c - 256 if c >= 128 else c)
    while pulse and pulse[-1] == 0:
        pulse.pop()
    return pulse


_RESPONSES = {}
PEAK_SAMPLES = 1600


def _responses(k_indices):
    """The lattice's response to one whole chirp and to a unit impulse."""
    key = tuple(k_indices)
    if key not in _RESPONSES:
        chirp, ratio = _lattice_unit(k_indices, _chirp(64), PEAK_SAMPLES, inner=True)
        # the lattice's inner nodes stay near its output for every frame
        # the voice makes; the peaks below are the output's, so a frame
        # whose inner nodes run far above it (and might wrap first) must
        # be looked at
        if ratio > 1.5:
            raise SystemExit('frame %s: inner lattice node %.2f times its output' % (key, ratio))
        impulse, _ = _lattice_unit(k_indices, [8], PEAK_SAMPLES)
        _RESPONSES[key] = (chirp, impulse, {})
    return _RESPONSES[key]


def voiced_peaks(k_indices, periods):
    """Largest output magnitude at energy value 1 of a voiced frame held
    steady from rest, for each period in samples (any whole number, the
    in-between periods the chip passes through while it interpolates its
    pitch included). The lattice is linear, so the output of a pulse train
    is one pulse's response summed at every period:
    y[n] = h[n] + y[n - period]. A period shorter than the chirp cuts it;
    the cut pulse's response is the impulse response summed over its taps."""
    chirp, impulse, cache = _responses(k_indices)
    whole = _chirp(64)
    out = {}
    for period in periods:
        if period not in cache:
            pulse = _chirp(period)
            if pulse == whole:
                y = list(chirp)
            else:
                y = [0.0] * PEAK_SAMPLES
                for tap, value in enumerate(pulse):
                    if value:
                        scale = value / 8.0
                        for n in range(tap, PEAK_SAMPLES):
                            y[n] += scale * impulse[n - tap]
            for n in range(period, PEAK_SAMPLES):
                y[n] += y[n - period]
            cache[period] = max(abs(v) for v in y)
        out[period] = cache[period]
    return out


# The periods that peak highest in the linear model, checked again on the
# chip's own integer lattice.
CHECKED_PERIODS = 3
CHECK_SAMPLES = 800


def safe_energy(k_indices, periods):
    """Largest energy index (0-14) at which a voiced frame of these
    coefficients, held at any of the given pitch periods in samples, gives
    no sample at full scale. 0 when even the lowest level clips. The linear
    model leaves out the chip's rounding, which lifts the peaks of the most
    resonant frames by a few percent: the level it gives is checked on the
    integer lattice (run) at the periods that peak highest, and lowered
    while one of them clips."""
    peaks = voiced_peaks(k_indices, periods)
    peak = max(peaks.values())
    best = 0
    for index in range(1, 15):
        if peak * ENERGY[index] > UNCLIPPED:
            break
        best = index
    worst = sorted(peaks, key=lambda p: (-peaks[p], p))[:CHECKED_PERIODS]
    while best > 0 and any(max(abs(v) for v in run(k_indices, ENERGY[best], p, CHECK_SAMPLES)[0]) > UNCLIPPED
                           for p in worst):
        best -= 1
    return best


# A frame after silence: the chip held the silent frame's parameters, so
# it still has the coefficients of the last frame that sounded (after an
# unvoiced one, its K1-K4 and K5-K10 of the voiced frame sent before it)
# and its pitch counter stands at 0. At the new frame's last interpolation
# period the energy takes its new value at once (the lattice sees it one
# sample later), the pitch two samples later, and K1 to K10 theirs one
# every two samples from ONSET_FIRST_K on: for those 22 samples the filter
# is a mixture of the two frames, which can ring far louder than either.
# The chirp starts with the energy, or with the pitch when the chip held
# an unvoiced frame's pitch 0 (ONSET_UNVOICED_DELAY samples later).
ONSET_FIRST_K = 4
ONSET_UNVOICED_DELAY = 2
ONSET_SAMPLES = 64


def onset_peak(old_k, old_voiced, new_k):
    """Largest output magnitude at energy value 1 while a voiced frame of
    coefficients new_k (indices) starts after silence from the coefficients
    old_k the chip holds (all ten indices; old_voiced False: the last frame
    that sounded was unvoiced), over its first chirp: the lattice from rest,
    in floating point (linear in the energy), written out stage by stage
    as the generator runs it for every pair of targets."""
    k = [K_TABLES[i][old_k[i]] / 512.0 for i in range(10)]
    new = [K_TABLES[i][new_k[i]] / 512.0 for i in range(10)]
    delay = 0 if old_voiced else ONSET_UNVOICED_DELAY
    k0, k1, k2, k3, k4, k5, k6, k7, k8, k9 = k
    b0 = b1 = b2 = b3 = b4 = b5 = b6 = b7 = b8 = b9 = 0.0
    peak = 0.0
    for t in range(ONSET_SAMPLES):
        if ONSET_FIRST_K <= t <= ONSET_FIRST_K + 18 and not (t - ONSET_FIRST_K) & 1:
            j = (t - ONSET_FIRST_K) >> 1
            k[j] = new[j]
            k0, k1, k2, k3, k4, k5, k6, k7, k8, k9 = k
        i = t - delay
        c = CHIRP[i] if 1 <= i <= 51 else 0
        f = (c - 256 if c >= 128 else c) * 0.125
        f -= k9 * b9
        f9 = f
        f -= k8 * b8
        f8 = f
        f -= k7 * b7
        f7 = f
        f -= k6 * b6
        f6 = f
        f -= k5 * b5
        f5 = f
        f -= k4 * b4
        f4 = f
        f -= k3 * b3
        f3 = f
        f -= k2 * b2
        f2 = f
        f -= k1 * b1
        f1 = f
        f -= k0 * b0
        b9 = b8 + k8 * f8
        b8 = b7 + k7 * f7
        b7 = b6 + k6 * f6
        b6 = b5 + k5 * f5
        b5 = b4 + k4 * f4
        b4 = b3 + k3 * f3
        b3 = b2 + k2 * f2
        b2 = b1 + k1 * f1
        b1 = b0 + k0 * f
        b0 = f
        if f > peak:
            peak = f
        elif -f > peak:
            peak = -f
    return peak


# The floating-point lattice leaves out the chip's rounding: the onset's
# level keeps this much room below full scale.
ONSET_ROOM = 0.97


def onset_energy(old_k, old_voiced, new_k):
    """Largest energy index (0-14) of a voiced frame starting after silence
    from the coefficients old_k at which its onset stays off full scale."""
    peak = onset_peak(old_k, old_voiced, new_k)
    best = 0
    for index in range(1, 15):
        if peak * ENERGY[index] > UNCLIPPED * ONSET_ROOM:
            break
        best = index
    return best
