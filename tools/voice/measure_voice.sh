#!/usr/bin/env bash
# One trial of the voice's settings: regenerates talker/voice/voice_data.[ch]
# from tools/voice, builds the images into OUTDIR and prints rhyme and
# digits, rhyme in the carrier phrase, and the sentence word error rate on
# the development list and on tools/voice/sentences-heldout.txt, one line:
#
#     tools/voice/measure_voice.sh OUTDIR [ORVALO] [JOBS]
#
# ORVALO defaults to build/bin/orvalo, JOBS to 4. About a minute a run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
orvalo=${2:-$root/build/bin/orvalo}
jobs=${3:-4}
tools=$root/../shared/intelligibility
python3 "$root/tools/voice/voicegen.py" "$root/talker/voice" >/dev/null
bash "$root/talker/build.sh" "$out" >/dev/null
say="$orvalo $out/loader.bin $out/talker.bin"
last() { tail -1 | tr -s ' ' ; }
rhyme=$("$tools/measure" -j "$jobs" "$say \"{text}\" {wav}" 2>&1 | last)
carrier=$("$tools/measure" --carrier -j "$jobs" "$say \"{text}\" {wav}" 2>&1 | last)
dev=$("$tools/measure-sentences" -j "$jobs" "$say --file {textfile} {wav}" 2>&1 | last)
held=$("$tools/measure-sentences" -j "$jobs" --list "$root/tools/voice/sentences-heldout.txt" \
       "$say --file {textfile} {wav}" 2>&1 | last)
echo "$rhyme | carrier: $carrier | dev: $dev | held-out: $held"
