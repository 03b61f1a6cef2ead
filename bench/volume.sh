#!/usr/bin/env bash
# The bundled voice's loudness at every volume setting: speaks a text
# (default two sentences, "The quick brown fox jumps over the lazy dog. She
# sells sea shells by the sea shore.") at volumes 0-15 and prints, a line a
# volume, the RMS of the speech (its mean taken off) in dB below full
# scale and the step from the volume below:
#
#     bash bench/volume.sh [build [TEXTFILE]]
#
# ORVALO_LOADER and ORVALO_TALKER choose other images.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
given=${2:-}
. bench/voice_run.sh "$build" /dev/null
if [ -n "$given" ]; then
  text=$given
else
  text=$work/text.txt
  printf 'The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore.\r' >"$text"
fi
for volume in $(seq 0 15); do
  "$exe" --volume "$volume" --file "$text" "$loader" "$talker" "$work/v$volume.wav" >/dev/null 2>&1
done
python3 - "$work" <<'PY'
import array, math, sys
previous = None
for volume in range(16):
    data = open('%s/v%d.wav' % (sys.argv[1], volume), 'rb').read()
    at = data.find(b'data')
    samples = array.array('h')
    samples.frombytes(data[at + 8:at + 8 + (len(data) - at - 8) // 2 * 2])
    if sys.byteorder != 'little':
        samples.byteswap()
    # the idle output (-1) is the chip's silence
    mean = sum(float(s) for s in samples) / len(samples)
    rms = math.sqrt(sum((s - mean) ** 2 for s in samples) / len(samples))
    if rms < 1.0:
        print('volume %2d: silent' % volume)
        previous = None
        continue
    db = 20 * math.log10(rms / 32768)
    step = '' if previous is None else '  %+5.1f dB' % (db - previous)
    print('volume %2d: %6.1f dBFS%s' % (volume, db, step))
    previous = db
PY
