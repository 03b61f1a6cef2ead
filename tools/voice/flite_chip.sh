#!/usr/bin/env bash
# flite's speech through tools/voice/encoder.py into chip frames, for the
# measure tools' templates:
#
#     tools/voice/flite_chip.sh "text" out.wav [encoder options]
#     tools/voice/flite_chip.sh -f textfile out.wav [encoder options]
#
# VOICE_HOST names voice_host (see voice_host.cpp for building it).
set -euo pipefail
tmp=$(mktemp --suffix .wav)
trap 'rm -f "$tmp"' EXIT
if [ "$1" = -f ]; then
    flite -f "$2" -o "$tmp"
    shift
else
    flite -t "$1" -o "$tmp"
fi
python3 "$(dirname "$0")/encoder.py" "$tmp" "$2" "${@:3}"
