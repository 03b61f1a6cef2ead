#!/usr/bin/env bash
# The talker's voice data must be what its generator makes: reruns
# tools/voice/voicegen.py into a scratch directory and compares the result
# with the committed talker/voice/voice_data.[ch]. (The images built from
# them are compared with the committed ones by the talker tests.)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is not installed; cannot check the voice data" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 tools/voice/voicegen.py "$scratch"
status=0
for f in voice_data.h voice_data.c; do
  if ! cmp -s "$scratch/$f" "talker/voice/$f"; then
    echo "talker/voice/$f differs from what tools/voice/voicegen.py generates:" >&2
    diff -u "talker/voice/$f" "$scratch/$f" | head -40 >&2 || true
    status=1
  fi
done
[ "$status" = 0 ] && echo "voice data matches its generator"
exit "$status"
