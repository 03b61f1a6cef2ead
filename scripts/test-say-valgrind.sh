#!/usr/bin/env bash
# Runs the Release orvalo-say under valgrind on its main paths (file,
# stream, lines, split files with workers, marks) and on its refusals, and
# fails on any memory error or leak. valgrind exits with 99 when it found
# one, so the program's own status is checked apart from it.
# ORVALO_BUILD_DIR names the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVALO_BUILD_DIR:-build}
exe="$build/bin/orvalo-say"
[ -x "$exe" ] || { echo "orvalo-say has not been built in $build" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

voice=talker/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'First line.\n\nSecond line.\n' >"$work/lines.txt"

failures=0
# check STATUS ARGS...: runs orvalo-say under valgrind (standard input from
# lines.txt) and expects STATUS.
check() {
  local want=$1 status=0
  shift
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    "$exe" "$@" <"$work/lines.txt" >/dev/null 2>"$work/log" || status=$?
  if [ "$status" = "$want" ]; then
    echo "ok (exit $status): orvalo-say $*"
  else
    echo "FAIL (exit $status, expected $want): orvalo-say $*" >&2
    sed 's/^/    /' "$work/log" | head -30 >&2
    failures=$((failures + 1))
  fi
}

check 0 -v "$voice" -w "$work/out.wav" "Hello there."
check 0 -v "$voice" -r 22050 --stdout -f -
check 0 -v "$voice" -l --marks "$work/marks.txt" -w "$work/lines.wav"
check 0 -v "$voice" --split-lines -j 2 -f "$work/lines.txt" -w "$work/split-%02d.wav"
check 0 --help
check 2 -v "$voice" --rate 100 "Hello."
check 2 -v "$voice" --pitch
check 1 -v "$work/none" "Hello."
check 1 -v "$voice" -w "$work/no/such/out.wav" "Hello."
check 1 -v "$voice" -f "$work/none.txt" -w "$work/out.wav"

[ "$failures" = 0 ] || { echo "orvalo-say valgrind: $failures failed" >&2; exit 1; }
echo "orvalo-say valgrind: all clean"
