#!/usr/bin/env bash
# The bundled voice's clipping at its default volume: the GNU GPL version 3
# (line feeds turned into carriage returns, 34 minutes of speech) must have
# no sample at full scale (21,272 before every voiced target's ceiling held
# over the whole pitch range of the default voice, 14 before the onset
# limits of the pairs of targets and the vowels' cap before R and W).
# A volume below the default must not clip either. The Mozilla Public
# License 2.0 as it stands (line feeds, so lines run together into long
# sentences; 16 minutes) must not clip at the default volume either: it
# gave the one vowel into W left that rang past full scale (6 samples).
# ORVALO_BUILD_DIR names the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVALO_BUILD_DIR:-build}
[ -x "$build/bin/orvalo" ] || { echo "orvalo has not been built in $build" >&2; exit 1; }
LIMIT=0
status=0
seen=0
while read -r _ volume count _; do
  seen=$((seen + 1))
  volume=${volume%:}
  echo "volume $volume: $count samples at full scale (at most $LIMIT)"
  if [ "$count" -gt "$LIMIT" ]; then
    echo "the bundled voice clips more than it did at volume $volume" >&2
    status=1
  fi
done < <(ORVALO_LOADER=talker/bin/loader.bin ORVALO_TALKER=talker/bin/talker.bin bash bench/clipping.sh "$build" "" 11 12)
if [ "$seen" != 2 ]; then
  echo "bench/clipping.sh did not measure both volumes" >&2
  status=1
fi
mpl=/usr/share/common-licenses/MPL-2.0
read -r _ _ count _ < <(ORVALO_LOADER=talker/bin/loader.bin ORVALO_TALKER=talker/bin/talker.bin bash bench/clipping.sh "$build" "$mpl" 12)
echo "MPL-2.0 at volume 12: ${count:-no count} samples at full scale (at most $LIMIT)"
if ! [[ "${count:-}" =~ ^[0-9]+$ ]] || [ "$count" -gt "$LIMIT" ]; then
  echo "the bundled voice clips speaking $mpl" >&2
  status=1
fi
exit "$status"
