"""Plays chip frames sample by sample as the chip does: the new frame's
targets read at the end of a frame, reached over eight interpolation
periods of 25 samples, the excitation, the integer lattice and the 8-bit
output. The state copies cheaply, so an encoder can try a frame, listen,
and go back.

A frame is (energy index, pitch index, K indices); energy 0 is silence
(pitch and K keep the last frame's), 15 stops. Output: the lattice's
output clamped to the 12 bits the output stage keeps (times 16 is the
16-bit sample).
"""

import chip

PERIOD = 25
FRAME = 8 * PERIOD
SHIFTS = [0, 3, 3, 3, 2, 2, 1, 1]


def _schedule():
    """For each sample of a frame: its interpolation period, the parameter
    updated in it (-1: none) and whether it ends the seventh period."""
    out = []
    for n in range(FRAME):
        period = (n // PERIOD + 1) % 8
        j = n % PERIOD
        param = j // 2 if (j % 2 == 1 and j < 24) else -1
        out.append((period, param, period == 7 and j == 24))
    return out


SCHEDULE = _schedule()


def _noise_table():
    def serial(r):
        for _ in range(20):
            fb = ((r >> 12) ^ (r >> 3) ^ (r >> 2) ^ r) & 1
            r = ((r << 1) | fb) & 0xFFFF
        return r
    return [serial(i) for i in range(128)], [serial(i << 7) for i in range(64)]


NOISE_LOW, NOISE_HIGH = _noise_table()
CHIRP = [v - 256 if v >= 128 else v for v in chip.CHIRP[:52]]


class Chip:
    __slots__ = ('cur', 'fw', 'bw', 'lattice_energy', 'noise', 'counter', 'prev_silent',
                 'prev_unvoiced', 'pitch_hold', 'inhibit', 'fe', 'fp', 'fk', 'zero_all', 'zero_upper')

    def __init__(self):
        self.cur = [0] * 12            # energy, pitch, K1-K10 as the chip holds them
        self.fw = [0] * 11
        self.bw = [0] * 10
        self.lattice_energy = 0
        self.noise = 0x1FFF
        self.counter = 0
        self.prev_silent = True
        self.prev_unvoiced = True
        self.pitch_hold = False
        self.inhibit = True
        self.fe, self.fp = 0, 0
        self.fk = [0, 0, 0, 0, 15, 15, 15, 7, 7, 7]
        self.zero_all = True
        self.zero_upper = True

    def copy(self):
        c = Chip.__new__(Chip)
        c.cur = self.cur[:]
        c.fw = self.fw[:]
        c.bw = self.bw[:]
        for name in ('lattice_energy', 'noise', 'counter', 'prev_silent', 'prev_unvoiced',
                     'pitch_hold', 'inhibit', 'fe', 'fp', 'zero_all', 'zero_upper'):
            setattr(c, name, getattr(self, name))
        c.fk = self.fk[:]
        return c

    def read(self, frame):
        energy, pitch, k = frame
        self.zero_all = False
        self.zero_upper = False
        self.fe = energy
        if energy not in (0, 15):
            self.fp = pitch
            self.zero_upper = pitch == 0
            self.fk[:4] = k[:4]
            if pitch:
                self.fk[4:] = k[4:]
        voiced_to_unvoiced = not self.prev_unvoiced and self.fp == 0
        unvoiced_to_voiced = self.prev_unvoiced and self.fp != 0
        silence_to_sound = self.prev_silent and self.fe != 0
        unvoiced_to_silence = self.prev_unvoiced and self.fe == 0
        self.inhibit = voiced_to_unvoiced or unvoiced_to_voiced or silence_to_sound or unvoiced_to_silence

    def targets(self):
        t = [chip.ENERGY[self.fe], chip.PITCH[self.fp]]
        t += [chip.K_TABLES[j][self.fk[j]] for j in range(10)]
        return t

    def run(self, frame, out=None):
        """Reads a frame and plays its 200 samples; returns them."""
        self.read(frame)
        return self.samples(SCHEDULE, out)

    def samples(self, schedule, out=None):
        targets = self.targets()
        cur, fw, bw = self.cur, self.fw, self.bw
        samples = [] if out is None else out
        append = samples.append
        for period, param, latch in schedule:
            if param >= 0:
                if period == 0 and param == 0:
                    self.pitch_hold = False
                zero = self.zero_upper if param >= 6 else self.zero_all
                if zero:
                    cur[param] = 0
                elif not (self.inhibit and period != 0):
                    c = cur[param]
                    v = (c + ((targets[param] - c) >> SHIFTS[period])) & 0xFFFF
                    cur[param] = v - 0x10000 if v >= 0x8000 else v
            if self.prev_unvoiced:
                excitation = -64 if self.noise & 1 else 64
            else:
                excitation = CHIRP[self.counter if self.counter <= 50 else 51]
            noise = self.noise
            self.noise = NOISE_LOW[noise & 0x7F] ^ NOISE_HIGH[(noise >> 7) & 0x3F]
            # the lattice: 10-bit coefficients times 15-bit operands
            e = self.lattice_energy & 0x3FF
            e = e - 0x400 if e >= 0x200 else e
            b = (excitation * 64) & 0x7FFF
            b = b - 0x8000 if b >= 0x4000 else b
            f = (e * b) >> 9
            fw[10] = f
            for j in range(9, -1, -1):
                a = cur[j + 2] & 0x3FF
                a = a - 0x400 if a >= 0x200 else a
                b = bw[j] & 0x7FFF
                b = b - 0x8000 if b >= 0x4000 else b
                f = f - ((a * b) >> 9)
                fw[j] = f
            for j in range(9, 0, -1):
                a = cur[j + 1] & 0x3FF
                a = a - 0x400 if a >= 0x200 else a
                b = fw[j - 1] & 0x7FFF
                b = b - 0x8000 if b >= 0x4000 else b
                bw[j] = bw[j - 1] + ((a * b) >> 9)
            bw[0] = fw[0]
            self.lattice_energy = cur[0] & 0xFFFF
            y = fw[0] & 0x7FFF
            y = y - 0x8000 if y >= 0x4000 else y
            append(2047 if y > 2047 else (-2048 if y < -2048 else y))
            if latch:
                if self.inhibit:
                    self.pitch_hold = True
                self.prev_silent = self.fe == 0
                self.prev_unvoiced = self.fp == 0
            p = (self.counter + 1) & 0xFFFF
            self.counter = 0 if (p >= cur[1] or self.pitch_hold) else p & 0x1FF
        return samples


def to_pcm(y):
    """The 16-bit samples of the chip's 12-bit outputs (bits 11-4 kept and
    widened)."""
    out = []
    for v in y:
        v >>= 4
        high = v & 0xFF
        low = ((v & 0x7F) << 1) | ((v >> 6) & 1)
        word = (high << 8) | low
        out.append(word - 0x10000 if word >= 0x8000 else word)
    return out


def play(frames):
    """16-bit samples of a frame sequence from a fresh utterance: two silent
    frames first, as bit_stream writes them."""
    c = Chip()
    # speech begins with the last period of a frame before the first read
    y = c.samples(SCHEDULE[FRAME - PERIOD:])
    for frame in [(0, 0, [0] * 10)] * 2 + list(frames):
        c.run(frame, y)
    return to_pcm(y)
