#!/usr/bin/env bash
# The voice's figures over three renderings: every list is spoken at output
# rates 8000, 11025 and 16000 Hz, which move where the recogniser's frames
# fall, so that a change is judged on three draws rather than one:
#
#     tools/voice/measure_draws.sh IMAGEDIR [ORVALO] [JOBS] [-- extra orvalo options]
#
# IMAGEDIR holds loader.bin and talker.bin (talker/build.sh OUTDIR makes
# them). Prints one line: rhyme, carrier rhyme and digit errors summed over
# the three renderings (450 rhyme trials each), and wrong words over the
# development and held-out sentence lists (1,395 words a rendering). On the
# voice of the time this was written one rendering to the next moved the
# sentence count by up to 35 words a list, and rhyme by 0.04.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$1
orvalo=${2:-$root/build/bin/orvalo}
jobs=${3:-4}
shift $(( $# < 3 ? $# : 3 ))
[ "${1:-}" = -- ] && shift
extra="$*"
tools=$root/../shared/intelligibility
held=$root/tools/voice/sentences-heldout.txt
rhyme=0 carrier=0 digits=0 dev=0 out=0 per=""
for rate in 8000 11025 16000; do
    say="$orvalo $dir/loader.bin $dir/talker.bin $extra --rate $rate"
    r=$("$tools/measure" -j "$jobs" "$say \"{text}\" {wav}" 2>&1)
    c=$("$tools/measure" --carrier --tests rhyme -j "$jobs" "$say \"{text}\" {wav}" 2>&1)
    s=$("$tools/measure-sentences" -j "$jobs" "$say --file {textfile} {wav}" 2>&1 | tail -1)
    h=$("$tools/measure-sentences" -j "$jobs" --list "$held" "$say --file {textfile} {wav}" 2>&1 | tail -1)
    rr=$(sed -n 's/^rhyme: \([0-9]*\)\/.*/\1/p' <<<"$r")
    cc=$(sed -n 's/^rhyme: \([0-9]*\)\/.*/\1/p' <<<"$c")
    dd=$(sed -n 's/^digits: .*S=\([0-9]*\) D=\([0-9]*\) I=\([0-9]*\).*/\1+\2+\3/p' <<<"$r")
    ss=$(sed 's/.*(\([0-9]*\) errors.*/\1/' <<<"$s")
    hh=$(sed 's/.*(\([0-9]*\) errors.*/\1/' <<<"$h")
    rhyme=$((rhyme + rr)); carrier=$((carrier + cc)); digits=$((digits + dd))
    dev=$((dev + ss)); out=$((out + hh))
    per="$per $rate:$rr/$cc/$ss/$hh"
done
awk -v r="$rhyme" -v c="$carrier" -v d="$digits" -v s="$dev" -v h="$out" -v p="$per" 'BEGIN {
    printf "rhyme %.3f carrier %.3f digit errors %d (of 405) | wer dev %.3f held-out %.3f (%d wrong words) | rate:rhyme/carrier/dev/held%s\n",
        r / 450, c / 450, d, s / 1929, h / 2256, s + h, p }'
