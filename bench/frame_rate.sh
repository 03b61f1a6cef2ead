#!/usr/bin/env bash
# How much faster the chip's frame-rate steps make speech: the GPL-3 text
# with its line feeds turned into carriage returns is spoken at --frame-rate
# 0, 1, 2 and 3 (frames of 200, 150, 100 and 50 samples), and each length
# of speech is given as a ratio to frame rate 0's, from one run. The
# README's figures for --frame-rate are these.
#
#     bash bench/frame_rate.sh [build [TEXTFILE]]
#
# The voice is the build's bundled one (ORVALO_LOADER and ORVALO_TALKER
# choose other images). Speech length does not depend on the machine, so
# the ratios are the same on every run; it is a benchmark rather than a
# test because it takes a few seconds per frame rate.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/voice_run.sh "${1:-build}" "${2:-}"

samples() {  # frame rate -> samples of speech (the program's own report)
  "$exe" --frame-rate "$1" --file "$text" "$loader" "$talker" "$work/speech.wav" 2>&1 >/dev/null |
    sed -n 's/^\([0-9][0-9]*\) samples,.*/\1/p'
}

base=$(samples 0)
printf 'frame rate  samples     seconds  as fast as frame rate 0\n'
for rate in 0 1 2 3; do
  n=$([ "$rate" = 0 ] && echo "$base" || samples "$rate")
  printf '%10d  %9d  %9.1f  %.2fx\n' "$rate" "$n" "$(echo "$n / 8000" | bc -l)" "$(echo "$base / $n" | bc -l)"
done
