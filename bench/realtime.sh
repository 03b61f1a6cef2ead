#!/usr/bin/env bash
# End-to-end speed, as real-time factors (seconds of audio per second of wall
# time) from one run: orvalo at 8000 and 44100 Hz on the GPL-3 text with its
# line feeds turned into carriage returns, beside espeak-ng and flite on the
# same text when they are installed. With a second build folder (for example
# one made from an older commit) its orvalo runs too, and each of its WAVs is
# compared byte for byte with this build's.
#
#     bash bench/realtime.sh [build] [other-build]
#
# Not part of CI: wall-clock figures depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
other=${2:-}
find_exe() {
  if [ -x "$1/bin/orvalo" ]; then echo "$1/bin/orvalo"; else echo "$1/orvalo"; fi
}
exe=$(find_exe "$build")
source_text=/usr/share/common-licenses/GPL-3
loader=${ORVALO_LOADER:-tests/data/loader.bin}
talker=${ORVALO_TALKER:-tests/data/talker.bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tr '\n' '\r' <"$source_text" >"$work/text.txt"

now() { date +%s.%N; }
# seconds of audio in a WAV
duration() { soxi -D "$1"; }
report() {  # name wav start end
  local audio wall
  audio=$(duration "$2")
  wall=$(echo "$4 - $3" | bc -l)
  printf '%-28s %9.1f s audio %8.3f s wall %8.1fx real time\n' "$1" "$audio" "$wall" "$(echo "$audio / $wall" | bc -l)"
}
run_orvalo() {  # name exe rate wav
  local t0 t1
  t0=$(now)
  "$2" --rate "$3" --file "$work/text.txt" "$loader" "$talker" "$4" >/dev/null 2>&1
  t1=$(now)
  report "$1" "$4" "$t0" "$t1"
}

for rate in 8000 44100; do
  run_orvalo "orvalo $rate Hz" "$exe" "$rate" "$work/new-$rate.wav"
  if [ -n "$other" ]; then
    run_orvalo "orvalo ($other) $rate Hz" "$(find_exe "$other")" "$rate" "$work/old-$rate.wav"
    if cmp -s "$work/new-$rate.wav" "$work/old-$rate.wav"; then echo "  identical WAVs"; else echo "  WAVs DIFFER"; fi
  fi
done
if command -v espeak-ng >/dev/null; then
  t0=$(now); espeak-ng -f "$work/text.txt" -w "$work/espeak.wav" >/dev/null 2>&1; t1=$(now)
  report "espeak-ng" "$work/espeak.wav" "$t0" "$t1"
fi
if command -v flite >/dev/null; then
  t0=$(now); flite -f "$work/text.txt" -o "$work/flite.wav" >/dev/null 2>&1; t1=$(now)
  report "flite" "$work/flite.wav" "$t0" "$t1"
fi
