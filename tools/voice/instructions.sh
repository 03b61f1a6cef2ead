#!/usr/bin/env bash
# Measures the emulated instructions per second of speech of the bundled
# talker, in all and outside its waits for the chip:
#
#     tools/voice/instructions.sh [BUILD [TEXTFILE]]
#
# BUILD is a configured and built tree (default build) whose engine library
# the tool links; TEXTFILE defaults to the GNU GPL version 3 with its line
# feeds turned into carriage returns (about half an hour of speech). Builds
# the measuring talker (talker/build.sh -D COUNT_WAITS) and
# tools/voice/instructions.cpp in a scratch directory. Needs cc65 and g++.
set -euo pipefail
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
bash "$root/talker/build.sh" "$scratch/talker" -D COUNT_WAITS
lib=$(find "$build" -name 'liborvalo_lib.a' | head -1)
# orvalo.h takes its version numbers from a header the build generates
generated=$(dirname "$(find "$build" -name orvalo_version.h | head -1)")
g++ -std=c++20 -O2 -I "$root" -I "$generated" "$root/tools/voice/instructions.cpp" "$lib" \
  -o "$scratch/instructions"
"$scratch/instructions" "$scratch/talker/loader.bin" "$scratch/talker/talker.bin" \
  "$scratch/talker/talker.labels" "$text"
