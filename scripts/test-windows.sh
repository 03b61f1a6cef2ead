#!/usr/bin/env bash
# Cross-builds orvalo.exe for 64-bit and 32-bit Windows with MinGW-w64, packs
# each build's ZIP and checks what it holds, and, where Wine runs, checks both
# executables against the Linux build: the same exit status, the same
# messages and byte-identical WAV files for the same command lines.
#
# Build directories: build-win64, build-win32 (the Windows executables) and
# build-win-linux (the Linux build they are compared with). Wine gets a
# throw-away prefix under a temporary folder; nothing outside it is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

# Prints how long the named step took after running it.
timed() {
  local name=$1
  shift
  local start=$SECONDS
  local status=0
  "$@" || status=$?
  echo "-- $name: $((SECONDS - start)) s"
  return "$status"
}

need_install=0
for tool in x86_64-w64-mingw32-g++ i686-w64-mingw32-g++; do
  command -v "$tool" >/dev/null 2>&1 || need_install=1
done
if [ "$need_install" = 1 ]; then
  if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
  else
    echo "MinGW-w64 cross compilers missing; run: sudo bash scripts/install-deps.sh" >&2
    exit 1
  fi
fi

cross_build() {
  local dir=$1 triple=$2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$triple.cmake" \
    -DORVALO_TESTS=OFF -DORVALO_BENCH=OFF >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" --target orvalo orvalo-say
}

# The executable must run on a bare Windows: only DLLs that ship with the
# system may be imported.
check_imports() {
  local exe=$1 dll bad=0
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll) ;;
      *) echo "$exe imports $dll, which Windows does not provide" >&2; bad=1 ;;
    esac
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  return "$bad"
}

echo "== Windows cross builds"
mkdir -p build-win64 build-win32 build-win-linux
timed "64-bit Windows build" cross_build build-win64 x86_64-w64-mingw32
timed "32-bit Windows build" cross_build build-win32 i686-w64-mingw32
check_imports build-win64/bin/orvalo.exe
check_imports build-win32/bin/orvalo.exe
check_imports build-win64/bin/orvalo-say.exe
check_imports build-win32/bin/orvalo-say.exe
echo "build-win64/bin and build-win32/bin: orvalo.exe and orvalo-say.exe import only system DLLs"

# Each Windows build packs a ZIP with cpack: the executables, the bundled
# voice, the README and the licence, laid out like an install tree, and
# nothing of the Unix install (libraries, headers, manual pages).
pack_zip() {
  local dir=$1 arch=$2 machine=$3
  local zip=$dir/orvalo_1.0.0_$arch.zip
  rm -f "$zip"
  (cd "$dir" && cpack -G ZIP) >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log"; return 1; }
  [ -f "$zip" ] || { echo "cpack made no $zip" >&2; return 1; }
  local listing f bad=0
  listing=$(unzip -Z1 "$zip" | grep -v '/$')
  local want=(bin/orvalo.exe share/orvalo/voices/default/loader.bin share/orvalo/voices/default/talker.bin
    share/orvalo/voices/default/description share/doc/orvalo/README.md share/doc/orvalo/LICENSE)
  [ -f "$dir/bin/orvalo-say.exe" ] && want+=(bin/orvalo-say.exe)
  for f in talker/LICENSE* talker/ATTRIBUTION*; do
    [ -e "$f" ] && want+=("share/doc/orvalo/voice/${f#talker/}")
  done
  for f in "${want[@]}"; do
    grep -qxF "$f" <<<"$listing" || { echo "$zip lacks $f" >&2; bad=1; }
  done
  if grep -E '^(lib|include|share/man)/' <<<"$listing" >&2; then
    echo "$zip holds the Unix files above" >&2
    bad=1
  fi
  for f in loader.bin talker.bin; do
    unzip -p "$zip" "share/orvalo/voices/default/$f" | cmp -s - "talker/bin/$f" ||
      { echo "$zip: the voice's $f differs from talker/bin/$f" >&2; bad=1; }
  done
  unzip -p "$zip" bin/orvalo.exe | file - | grep -q "PE32.* executable (console) $machine" ||
    { echo "$zip: bin/orvalo.exe is not a $machine console program" >&2; bad=1; }
  [ "$bad" = 0 ] && echo "$zip: $(wc -l <<<"$listing") files: the programs, the voice, README and licences"
  return "$bad"
}
timed "64-bit ZIP" pack_zip build-win64 win64 x86-64
timed "32-bit ZIP" pack_zip build-win32 win32 "Intel 80386"

echo "== Linux build to compare with"
linux_build() {
  cmake -S . -B build-win-linux -DCMAKE_BUILD_TYPE=Release -DORVALO_TESTS=OFF -DORVALO_BENCH=OFF \
    >build-win-linux/configure.log 2>&1 || { cat build-win-linux/configure.log; return 1; }
  cmake --build build-win-linux -j "$jobs" --target orvalo orvalo-say
}
timed "Linux build" linux_build
linux_exe=$root/build-win-linux/bin/orvalo

# ---------------------------------------------------------------------------
# Wine
# ---------------------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/orvalo-windows.XXXXXX")
# Wine leaves scratch folders of its own in TMPDIR: keep them inside $work,
# which the cleanup removes.
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY
wine_started=0
cleanup() {
  if [ "$wine_started" = 1 ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

skip() {
  echo "== Wine checks SKIPPED: $1"
  echo "   the Windows executables were built but not run"
  exit 0
}

command -v wine >/dev/null 2>&1 || skip "wine is not installed (Debian packages wine, wine64, wine32)"
command -v wineboot >/dev/null 2>&1 || skip "wineboot is not installed"

echo "== Wine prefix in $WINEPREFIX"
wine_started=1
boot() { timeout 300 wineboot -i >"$work/wineboot.log" 2>&1; }
if ! timed "wineboot" boot; then
  cat "$work/wineboot.log"
  skip "wineboot -i failed to create a prefix (log above)"
fi
# A persistent server spares every run below the server's start-up.
wineserver -p >/dev/null 2>&1 || true

# Each executable must at least start and print its usage text; one that
# cannot (no 32-bit Wine, for instance) is reported and left out.
builds=(linux)
declare -A exe=([linux]=$linux_exe)
for b in win64 win32; do
  probe_status=0
  timeout 120 wine "$root/build-$b/bin/orvalo.exe" >"$work/probe.out" 2>"$work/probe.err" || probe_status=$?
  if [ "$probe_status" = 1 ] && grep -q '^usage: ' "$work/probe.err"; then
    builds+=("$b")
    exe[$b]=$root/build-$b/bin/orvalo.exe
  else
    echo "== $b checks SKIPPED: wine could not run build-$b/bin/orvalo.exe (status $probe_status):"
    sed 's/^/   /' "$work/probe.err" | head -20
    [ "$b" = win32 ] && echo "   (32-bit programs need the wine32 package: dpkg --add-architecture i386)"
  fi
done
[ "${#builds[@]}" -gt 1 ] || skip "wine runs neither Windows executable"

# ---------------------------------------------------------------------------
# Fixtures: our own images, hand-made broken images, text files
# ---------------------------------------------------------------------------

fix=$work/fixtures
mkdir -p "$fix"
cp talker/bin/loader.bin talker/bin/talker.bin "$fix/"

# bytes FILE HEX...: writes the bytes given in hex.
bytes() {
  local file=$1
  shift
  local escaped=""
  for b in "$@"; do escaped+="\\x$b"; done
  printf "$escaped" >"$file"
}
zeros() { head -c "$2" /dev/zero >"$1"; }

zeros "$fix/small-loader.bin" 15
zeros "$fix/no-trampoline.bin" 16
zeros "$fix/small-talker.bin" 4095
zeros "$fix/zero-talker.bin" 4096
# JMP $0300 at $9300, then a trampoline to page $40.
bytes "$fix/wild-loader.bin" 4C 00 03 48 AD 8B C0 4C 00 40 00 00 00 00 00 00
# RTS at $9300, a trampoline to page $B0; the image at $B000 holds an RTS at
# $BA69, so the install routine returns without hooking CSWL.
bytes "$fix/nohook-loader.bin" 60 48 AD 8B C0 4C 00 B0 00 00 00 00 00 00 00 00
{ head -c $((0xA69)) /dev/zero; printf '\x60'; head -c $((4096 - 0xA69 - 1)) /dev/zero; } >"$fix/nohook-talker.bin"

# Carriage returns, a Ctrl-Z and UTF-8 must reach the engine unchanged, and a
# NUL ends the text.
printf 'The caf\xc3\xa9 opens at nine.\r\nSecond line\x1a after the Ctrl-Z.\r\n\x04' >"$fix/crlf.txt"
printf '3I and a mark.\r\n\0never spoken\n' >>"$fix/crlf.txt"
long="Speech synthesis turns written text into sound; this sentence runs past eighty characters so that it is split."
mark_text=$'Mark one \x04''1I here, then mark two '$'\x04''2I at the end.'

# ---------------------------------------------------------------------------
# Running and comparing
# ---------------------------------------------------------------------------

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL $*"
}

# run BUILD CASE ARGS...: runs one build in its own folder for the case, so
# every build sees the same relative paths and leaves its own out.wav.
run() {
  local b=$1 name=$2
  shift 2
  local dir=$work/$name/$b
  mkdir -p "$dir"
  local status=0
  if [ "$b" = linux ]; then
    (cd "$dir" && exec -a orvalo "${exe[linux]}" "$@") >"$dir/stdout" 2>"$dir/stderr.raw" || status=$?
  else
    (cd "$dir" && timeout 120 wine "${exe[$b]}" "$@") >"$dir/stdout" 2>"$dir/stderr.raw" || status=$?
  fi
  echo "$status" >"$dir/status"
  # Windows ends text lines with CR LF; the invoked name in the usage line
  # is the executable's full Windows path under Wine.
  tr -d '\r' <"$dir/stderr.raw" | sed '1s/^usage: .* \[options\]/usage: orvalo [options]/' >"$dir/stderr"
}

# check CASE STATUS LINE-PATTERN ARGS...: every build must exit with STATUS,
# print a line matching LINE-PATTERN (an extended regular expression for the
# whole line) on standard error, print nothing on
# standard output, and agree with the Linux build on standard error and on
# the WAV file it wrote.
check() {
  local name=$1 want_status=$2 want_line=$3
  shift 3
  local b ok=1
  for b in "${builds[@]}"; do run "$b" "$name" "$@"; done
  local ref=$work/$name/linux
  for b in "${builds[@]}"; do
    local dir=$work/$name/$b
    local status
    status=$(cat "$dir/status")
    if [ "$status" != "$want_status" ]; then
      fail "$name [$b]: exit status $status, expected $want_status"; ok=0; sed 's/^/    /' "$dir/stderr" | head -5
      continue
    fi
    if ! grep -qxE -- "$want_line" "$dir/stderr"; then
      fail "$name [$b]: no line \"$want_line\" on standard error:"; ok=0; sed 's/^/    /' "$dir/stderr" | head -5
      continue
    fi
    if [ -s "$dir/stdout" ]; then fail "$name [$b]: wrote to standard output"; ok=0; fi
    if [ "$b" != linux ]; then
      if ! cmp -s "$ref/stderr" "$dir/stderr"; then
        fail "$name [$b]: standard error differs from the Linux build:"; ok=0
        diff "$ref/stderr" "$dir/stderr" | head -10 | sed 's/^/    /'
      fi
      if [ -f "$ref/out.wav" ] || [ -f "$dir/out.wav" ]; then
        if [ ! -f "$dir/out.wav" ] || [ ! -f "$ref/out.wav" ]; then
          fail "$name [$b]: only one of the builds wrote out.wav"; ok=0
        elif ! cmp -s "$ref/out.wav" "$dir/out.wav"; then
          fail "$name [$b]: out.wav differs from the Linux build's: $(cmp "$ref/out.wav" "$dir/out.wav" 2>&1 | head -1)"; ok=0
        fi
      fi
    fi
  done
  if [ "$ok" = 1 ]; then
    pass
    local size=""
    [ -f "$ref/out.wav" ] && size=" ($(stat -c %s "$ref/out.wav") byte WAV identical)"
    echo "ok   $name$size"
  fi
}

# lit TEXT: TEXT as an extended regular expression that matches only itself.
lit() { printf '%s' "$1" | sed 's/[][\\.*^$(){}+?|]/\\&/g'; }

usage_line=$(lit 'usage: orvalo [options] <loader.bin> <obj.bin> [text] <out.wav>')
version_line=$(lit 'Textalker version 0.1-orvalo')
L=$fix/loader.bin
T=$fix/talker.bin
hello="Hello world, this is a test."
summary() { echo "[1-9][0-9]* samples, [0-9]+\.[0-9]{3} s at $1 Hz -> out\.wav"; }
mark() { echo "index $1 reached at sample [1-9][0-9]* \([0-9]+\.[0-9]{3} s\)"; }
create_failed() { lit "orvalo_create: $1"; }

check_all() {
  echo "== front end checks on: ${builds[*]}"
  check usage-no-arguments 1 "$usage_line"
  check usage-file-and-four 1 "$usage_line" --file "$fix/crlf.txt" "$L" "$T" extra out.wav
  check unknown-option 1 "unknown option -x" "$L" "$T" "$hello" out.wav -x
  check option-without-value 1 "unknown option --pitch" "$L" "$T" "$hello" out.wav --pitch
  check missing-text-file 1 "$(lit "$fix/none.txt: No such file or directory")" --file "$fix/none.txt" "$L" "$T" out.wav
  check unwritable-output 1 "$(lit "no-such-dir/out.wav: No such file or directory")" \
    "$L" "$T" "$hello" no-such-dir/out.wav

  check create-no-loader 1 "$(create_failed "cannot open loader image")" "$fix/none.bin" "$T" "$hello" out.wav
  check create-small-loader 1 "$(create_failed "loader image is too small to be valid")" \
    "$fix/small-loader.bin" "$T" "$hello" out.wav
  check create-no-trampoline 1 "$(create_failed "loader contains no Textalker entry trampoline")" \
    "$fix/no-trampoline.bin" "$T" "$hello" out.wav
  check create-no-talker 1 "$(create_failed "cannot open Textalker image")" "$L" "$fix/none.bin" "$hello" out.wav
  check create-small-talker 1 "$(create_failed "Textalker image is too small to be valid")" \
    "$L" "$fix/small-talker.bin" "$hello" out.wav
  check create-wild-loader 1 "$(create_failed "Textalker's loader crashed (wild jump)")" \
    "$fix/wild-loader.bin" "$fix/zero-talker.bin" "$hello" out.wav
  check create-no-hook 1 "$(create_failed "Textalker did not install itself (no entry trampoline at CSWL)")" \
    "$fix/nohook-loader.bin" "$fix/nohook-talker.bin" "$hello" out.wav

  # Whole runs with our own images; every sample must agree.
  check speak-default 0 "$(summary 8000)" "$L" "$T" "$hello" out.wav
  check speak-version 0 "$version_line" "$L" "$T" "$hello" out.wav
  check speak-rate-44100 0 "$(summary 44100)" --rate 44100 "$L" "$T" "$hello" out.wav
  check speak-clock-0.75 0 "$(summary 8000)" --clock 0.75 "$L" "$T" "$hello" out.wav
  check speak-speed-1.5 0 "$(summary 8000)" --speed 1.5 "$L" "$T" "$hello" out.wav
  check speak-mixed 0 "$(summary 22050)" --rate 22050 --clock 1.25 --speed 0.8 --pitch 40 \
    --volume 9 --word-delay 3 "$L" "$T" "$long" out.wav
  check speak-marks 0 "$(mark 2)" --rate 11025 "$L" "$T" "$mark_text" out.wav
  check speak-file-crlf 0 "$(mark 3)" --file "$fix/crlf.txt" --frame-rate 2 --compressed "$L" "$T" out.wav
  check speak-no-chunk 0 "$(lit "warning: chunking is off; text past Textalker's own line buffer reaches an undefined flush point, and how it breaks is uncharacterised")" \
    --no-chunk --speed 1.5 --rate 16000 "$L" "$T" "$long" out.wav
  check speak-bad-rate 0 "bad --rate" --rate 100 "$L" "$T" "$hello" out.wav
  check speak-empty 0 "$(lit "0 samples, 0.000 s at 8000 Hz -> out.wav")" "$L" "$T" "" out.wav
  return 0
}

# Windows' own command processor passes the name as typed, and that name is
# what the usage line shows.
check_invoked_name() {
  local b
  for b in "${builds[@]}"; do
    [ "$b" = linux ] && continue
    local dir=$work/invoked-name/$b status=0
    mkdir -p "$dir"
    (cd "$root/build-$b/bin" && timeout 120 wine cmd /c orvalo) >"$dir/stdout" 2>"$dir/stderr.raw" || status=$?
    if [ "$status" = 1 ] && tr -d '\r' <"$dir/stderr.raw" | cmp -s - "$work/usage-no-arguments/linux/stderr"; then
      pass
      echo "ok   invoked-name [$b]: \"orvalo\" typed at cmd gives \"usage: orvalo ...\""
    else
      fail "invoked-name [$b]: status $status, usage text:"
      head -1 "$dir/stderr.raw" | sed 's/^/    /'
    fi
  done
}

# On 32-bit Windows size_t has 32 bits: a text file past 4 GiB must be refused,
# never read as its size modulo 2^32 (here: 8 bytes of it).
check_huge_file_32() {
  local b=win32
  [[ " ${builds[*]} " == *" $b "* ]] || return 0
  local dir=$work/huge-file/$b status=0
  mkdir -p "$dir"
  printf 'Oops.\r\n' >"$dir/huge.txt"
  truncate -s $((4294967296 + 8)) "$dir/huge.txt"
  (cd "$dir" && timeout 120 wine "${exe[$b]}" --file huge.txt "$L" "$T" out.wav) >/dev/null 2>"$dir/stderr.raw" ||
    status=$?
  if [ "$status" = 1 ] && tr -d '\r' <"$dir/stderr.raw" | grep -qxF "huge.txt: text too large (more than 256 MiB)" && [ ! -e "$dir/out.wav" ]; then
    pass
    echo "ok   huge-text-file [$b]: a file past 4 GiB is refused"
  else
    fail "huge-text-file [$b]: status $status:"
    sed 's/^/    /' "$dir/stderr.raw" | head -5
  fi
  rm -f "$dir/huge.txt"
}

# orvalo-say: the same WAV bytes on standard output (which must be a binary
# stream on Windows) and in a file, and the one-worker note for -j.
check_say() {
  local b text="Hello world, this is a test."
  for b in "${builds[@]}"; do
    local dir=$work/say/$b status=0 say
    mkdir -p "$dir"
    say=${exe[$b]%orvalo*}orvalo-say${exe[$b]##*orvalo}
    local run=()
    [ "$b" = linux ] || run=(timeout 120 wine)
    (cd "$dir" && "${run[@]}" "$say" -v "$fix" -r 22050 --stdout "$text" >stdout.wav &&
      "${run[@]}" "$say" -v "$fix" -w out.wav "$text" &&
      printf 'One.\nTwo.\n' | "${run[@]}" "$say" -v "$fix" --split-lines -j 2 -w 'line-%d.wav') \
      2>"$dir/stderr.raw" || status=$?
    tr -d '\r' <"$dir/stderr.raw" >"$dir/stderr"
    if [ "$status" != 0 ]; then
      fail "orvalo-say [$b]: exit status $status"; sed 's/^/    /' "$dir/stderr" | head -5
      continue
    fi
    local ref=$work/say/linux f ok=1
    for f in stdout.wav out.wav line-1.wav line-2.wav; do
      cmp -s "$ref/$f" "$dir/$f" || { fail "orvalo-say [$b]: $f differs from the Linux build's"; ok=0; }
    done
    if [ "$b" != linux ] && ! grep -qxF "orvalo-say: note: -j is not available on Windows; speaking with one" "$dir/stderr"; then
      fail "orvalo-say [$b]: no note that -j falls back to one worker"; ok=0
    fi
    [ "$ok" = 1 ] && pass && echo "ok   orvalo-say [$b]: standard output, file and split files identical"
  done
}

timed "front end checks" check_all || true
timed "orvalo-say" check_say || true
timed "invoked name" check_invoked_name || true
timed "32-bit file size" check_huge_file_32 || true

echo "windows: $passed passed, $failed failed"
[ "$failed" = 0 ]
