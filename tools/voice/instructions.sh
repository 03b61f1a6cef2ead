#!/usr/bin/env bash
# Measures the emulated instructions per second of speech of the bundled
# talker, in all and outside its waits for the chip:
#
#     tools/voice/instructions.sh [--profile] [BUILD [TEXTFILE]]
#
# BUILD is a configured and built tree (default build) whose engine library
# the tool links; TEXTFILE defaults to the GNU GPL version 3 with its line
# feeds turned into carriage returns (about half an hour of speech). Builds
# the measuring talker (talker/build.sh -D COUNT_WAITS) and
# tools/voice/instructions.cpp in a scratch directory. Needs cc65 and g++.
# --profile adds a table of the working instructions by routine of the
# talker, counted on the plain interpreter (slower: about a minute for the
# whole text).
set -euo pipefail
profile=()
if [ "${1:-}" = --profile ]; then
  profile=(--profile)
  shift
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ $# -ge 2 ]; then
  text=$2
else
  text=$scratch/text.txt
  tr '\n' '\r' < /usr/share/common-licenses/GPL-3 > "$text"
fi
bash "$root/talker/build.sh" "$scratch/talker" -D COUNT_WAITS -g
lib=$(find "$build" -name 'liborvalo_lib.a' | head -1)
# orvalo.h takes its version numbers from a header the build generates
generated=$(dirname "$(find "$build" -name orvalo_version.h | head -1)")
if [ ${#profile[@]} -eq 0 ]; then
  g++ -std=c++20 -O2 -I "$root" -I "$generated" "$root/tools/voice/instructions.cpp" "$lib" \
    -o "$scratch/instructions"
else
  # the counting wraps the core's step, which needs the engine's objects
  # without link-time optimisation: compiled here from its sources
  objects=()
  for source in "$root"/engine/*.cpp "$root"/cpu6502/*.cpp "$root"/tms5220/*.cpp; do
    object=$scratch/$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o
    g++ -std=c++20 -O2 -I "$root" -I "$generated" -c "$source" -o "$object" &
    objects+=("$object")
  done
  wait
  g++ -std=c++20 -O2 -DINSTRUCTIONS_PROFILE -Wl,--wrap=_Z8cpu_stepi -I "$root" -I "$generated" \
    "$root/tools/voice/instructions.cpp" "${objects[@]}" -o "$scratch/instructions"
fi
"$scratch/instructions" "$scratch/talker/loader.bin" "$scratch/talker/talker.bin" \
  "$scratch/talker/talker.labels" "$text" "${profile[@]}"
