#!/usr/bin/env bash
# Samples at full scale (-32768 or 32767, where the chip's output clips) in
# the bundled voice's speech of a text, at the given volumes (default 12):
#
#     bash bench/clipping.sh [build [TEXTFILE [VOLUME...]]]
#
# TEXTFILE defaults to the GNU GPL version 3 with its line feeds turned
# into carriage returns (34 minutes of speech, a few seconds a volume).
# ORVALO_LOADER and ORVALO_TALKER choose other images. Prints one line a
# volume: the volume, the samples at full scale and the samples in all.
# tools/voice/clipping.cpp tells which frames they come from.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/voice_run.sh "${1:-build}" "${2:-}"
shift $(($# < 2 ? $# : 2))
volumes=("$@")
[ ${#volumes[@]} -gt 0 ] || volumes=(12)
for volume in "${volumes[@]}"; do
  "$exe" --volume "$volume" --file "$text" "$loader" "$talker" "$work/speech.wav" >/dev/null 2>&1
  python3 - "$volume" "$work/speech.wav" <<'PY'
import array, sys
data = open(sys.argv[2], 'rb').read()
at = data.find(b'data')
samples = array.array('h')
samples.frombytes(data[at + 8:at + 8 + (len(data) - at - 8) // 2 * 2])
if sys.byteorder != 'little':
    samples.byteswap()
print('volume %s: %d samples at full scale of %d' % (sys.argv[1], samples.count(32767) + samples.count(-32768), len(samples)))
PY
done
