"""Reads the kal diphone database (festvox-kallpc16k) and resynthesises its
diphones.

The group file is an ASCII index (name, track offset, signal offset, the
frame where the second phone begins) followed by, for every diphone, a
binary track of pitch-synchronous LPC frames (a time stamp, a break flag,
the gain and 16 predictor coefficients, little-endian floats) and its
residual as a mu-law Sun audio file at 16 kHz. Each residual sample is
filtered by the predictor of the pitch period it falls in.
"""

import struct

GROUP = '/usr/share/festival/voices/english/kal_diphone/group/kallpc16k.group'


def _mulaw(byte):
    byte = ~byte & 0xFF
    sign = byte & 0x80
    exponent = (byte >> 4) & 7
    mantissa = byte & 0x0F
    value = ((mantissa << 3) + 0x84) << exponent
    value -= 0x84
    return -value if sign else value


MULAW = [_mulaw(b) for b in range(256)]


def _header(data, pos):
    end = data.index(b'EST_Header_End\n', pos)
    fields = {}
    for line in data[pos:end].decode('ascii').split('\n'):
        parts = line.split(None, 1)
        if len(parts) == 2:
            fields[parts[0]] = parts[1]
    return fields, end + len(b'EST_Header_End\n')


def read_group(path=GROUP):
    """name -> (times, coefficient lists, mid frame, residual samples, rate)."""
    data = open(path, 'rb').read()
    _, pos = _header(data, 0)
    index = []
    count = int(_header(data, 0)[0]['NumEntries'])
    for _ in range(count):
        end = data.index(b'\n', pos)
        name, track, signal, mid = data[pos:end].decode('ascii').split()
        index.append((name, int(track), int(signal), int(mid)))
        pos = end + 1
    base = pos
    out = {}
    for name, track, signal, mid in index:
        fields, p = _header(data, base + track)
        frames = int(fields['NumFrames'])
        channels = int(fields['NumChannels'])
        width = channels + 2
        values = struct.unpack('<%df' % (frames * width), data[p:p + 4 * frames * width])
        times = [values[i * width] for i in range(frames)]
        coefs = [list(values[i * width + 3:i * width + width]) for i in range(frames)]
        s = base + signal
        magic, offset, size, encoding, rate, nch = struct.unpack('>6I', data[s:s + 24])
        if magic != 0x2e736e64 or encoding != 1 or nch != 1:
            raise SystemExit('%s: unexpected signal format' % name)
        residual = [MULAW[b] for b in data[s + offset:s + offset + size]]
        out[name] = (times, coefs, mid, residual, rate)
    return out


def resynthesise(times, coefs, residual, rate):
    """The residual through each pitch period's all-pole filter."""
    order = len(coefs[0])
    out = [0.0] * len(residual)
    hist = [0.0] * order
    frame = 0
    bounds = [int(round(t * rate)) for t in times]
    for n, e in enumerate(residual):
        while frame + 1 < len(bounds) and n >= bounds[frame]:
            frame += 1
        a = coefs[frame]
        y = e
        for k in range(order):
            y += a[k] * hist[k]
        hist.pop()
        hist.insert(0, y)
        out[n] = y
    return out
