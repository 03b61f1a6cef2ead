#!/usr/bin/env bash
# The Release program under an address-space limit too small for its text:
# a 64 MB text under `ulimit -v 200000` must end in "out of memory while
# speaking", exit status 1 and no WAV file, never in a WAV of silence that
# passes for the text. ORVALO_BUILD_DIR names the build folder (default
# build). Not for sanitizer builds, whose shadow memory needs terabytes of
# address space.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVALO_BUILD_DIR:-build}
exe="$build/bin/orvalo"
[ -x "$exe" ] || { echo "$exe has not been built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((64 << 20)) /dev/zero | tr '\0' 'a' >"$work/big.txt"

# Runs one program on the big text under the limit; it must fail with the
# message, status 1 and no WAV file.
check() {
  local name=$1
  shift
  local status=0
  rm -f "$work/out.wav"
  (ulimit -v 200000; "$@") 2>"$work/stderr" || status=$?
  if [ "$status" -ne 1 ] || ! grep -qF "out of memory while speaking" "$work/stderr" || [ -e "$work/out.wav" ]; then
    echo "FAILED: $name: 64 MB of text under ulimit -v 200000 gave exit $status:" >&2
    cat "$work/stderr" >&2
    [ -e "$work/out.wav" ] && echo "and wrote $(stat -c %s "$work/out.wav") bytes of WAV" >&2
    exit 1
  fi
  echo "ok: $name: 64 MB of text under ulimit -v 200000: $(tail -n 1 "$work/stderr")"
}

check orvalo "$exe" --file "$work/big.txt" talker/bin/loader.bin talker/bin/talker.bin "$work/out.wav"
say="$(dirname "$exe")/orvalo-say"
if [ -x "$say" ]; then
  check orvalo-say "$say" -v talker/bin -f "$work/big.txt" -w "$work/out.wav"
fi
