#!/usr/bin/env bash
# Runs the Release executable under valgrind on a success and on every
# failure path of the command line, and fails on any memory error or leak.
# valgrind exits with 99 when it found one, so that the program's own exit
# status (1 on the failure paths) is checked apart from it.
# ORVALO_BUILD_DIR names the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVALO_BUILD_DIR:-build}
exe="$build/bin/orvalo"
[ -x "$exe" ] || { echo "$exe has not been built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

loader=talker/bin/loader.bin
talker=talker/bin/talker.bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stand-in images: a loader that returns at once and names page $B0, and a
# Textalker whose output routine jumps to the $0300 trap on Z.
{ printf '\x60\x48\xAD\x8B\xC0\x4C\x00\xB0'; head -c 56 /dev/zero; } >"$work/standin-loader.bin"
{
  printf '\x48\xAD\x8B\xC0\x4C\x10\xB0'; head -c 9 /dev/zero               # $B000 trampoline
  printf '\x68\xC9\xDA\xD0\x03\x4C\x00\x03\x60'; head -c 2640 /dev/zero  # $B010 output
  printf '\xA9\x00\x85\x36\xA9\xB0\x85\x37\x60'; head -c 1422 /dev/zero  # $BA69 install
} >"$work/wild.bin"
printf 'Hello.\004' >"$work/text.txt"
printf 'short' >"$work/tiny.bin"

failures=0
# expect STATUS MESSAGE ARGS...: runs the executable under valgrind with
# ARGS; it must exit with STATUS and its last line of stderr hold MESSAGE.
expect() {
  local want=$1 message=$2 got=0
  shift 2
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
    "$exe" "$@" >"$work/stdout" 2>"$work/stderr" || got=$?
  if [ "$got" -ne "$want" ] || ! tail -n 1 "$work/stderr" | grep -qF -- "$message"; then
    echo "FAILED (exit $got, wanted $want and \"$message\"): orvalo $*" >&2
    cat "$work/stderr" >&2
    failures=$((failures + 1))
  else
    echo "ok (exit $got): orvalo $*"
  fi
}

expect 0 "Hz ->" "$loader" "$talker" "Hello, world. One more line." "$work/out.wav"
expect 0 "at 22050 Hz ->" --rate 22050 --speed 1.5 --pitch 40 --chunk 20 --file "$work/text.txt" "$loader" "$talker" "$work/out.wav"
expect 0 "Hz ->" "$loader" "$talker" $'One.\0041I Two.\0042I\004x' "$work/out.wav"
expect 1 "as they are reached."
expect 1 "as they are reached." "$loader" "$talker" "$work/out.wav"
expect 1 "unknown option --bogus" --bogus "$loader" "$talker" "Hi." "$work/out.wav"
expect 1 "unknown option --pitch" "$loader" "$talker" "Hi." "$work/out.wav" --pitch
expect 1 "absent.txt: No such file or directory" --file "$work/absent.txt" "$loader" "$talker" "$work/out.wav"
expect 1 ": read failed" --file "$work" "$loader" "$talker" "$work/out.wav"
expect 1 "cannot open loader image" "$work/absent.bin" "$talker" "Hi." "$work/out.wav"
expect 1 "cannot open Textalker image" "$loader" "$work/absent.bin" "Hi." "$work/out.wav"
expect 1 "loader image is too small to be valid" "$work/tiny.bin" "$talker" "Hi." "$work/out.wav"
expect 1 "Textalker image is too small to be valid" "$loader" "$work/tiny.bin" "Hi." "$work/out.wav"
expect 1 "orvalo_speak failed" "$work/standin-loader.bin" "$work/wild.bin" "Hello Zebra." "$work/out.wav"
expect 1 "missing/out.wav: No such file or directory" "$loader" "$talker" "Hi." "$work/missing/out.wav"

if [ "$failures" -ne 0 ]; then
  echo "$failures valgrind run(s) failed" >&2
  exit 1
fi
