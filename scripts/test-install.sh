#!/usr/bin/env bash
# Checks orvalo as a user gets it: installed with `cmake --install`, used from
# C and C++ through pkg-config and through its CMake package, and as a Debian
# package.
#
# 1. A Release build (build-install, without tests) installed into a
#    temporary prefix, which is then moved, so that nothing may point back at
#    the build or at the install location: the expected tree, the global
#    names of both libraries against the header's calls, orvalo(3) against
#    the header, the program's usage text against its manual page, and a
#    reference WAV from the installed program with the installed voice.
# 2. tests/install/speak.c and speak.cpp, copied out of the source tree and
#    built with gcc and clang, through pkg-config and through
#    find_package(orvalo), against the shared and the static library: each
#    must run with only the installed tree and write the reference WAV byte
#    for byte.
# 3. cpack -G DEB and -G TGZ: the package's fields and contents, the tarball
#    holding the install tree; as root, the .deb installed with apt-get, its
#    program, manual pages and library used from /usr, and the package
#    removed again (also when a check fails).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=4

missing=()
for tool in cmake cpack gcc g++ clang clang++ pkg-config nm readelf dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "missing: ${missing[*]}; run: sudo bash scripts/install-deps.sh" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvalo-install.XXXXXX")
deb_installed=0
cleanup() {
  if [ "$deb_installed" = 1 ]; then
    apt-get purge -y -o DPkg::Lock::Timeout=300 orvalo >"$work/remove.log" 2>&1 ||
      { echo "apt-get purge orvalo failed:" >&2; cat "$work/remove.log" >&2; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
passed=0
ok() {
  passed=$((passed + 1))
  echo "ok   $*"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL $*"
}
# quiet LOG CMD...: runs CMD with its output in LOG, shown only on failure.
quiet() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
}

echo "== Release build and install"
build=$root/build-install
mkdir -p "$build"
quiet "$work/configure.log" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVALO_TESTS=OFF -DORVALO_BENCH=OFF
quiet "$work/build.log" cmake --build "$build" -j "$jobs"
quiet "$work/install.log" cmake --install "$build" --prefix "$work/staging"
prefix=$work/prefix
mv "$work/staging" "$prefix"
voice=$prefix/share/orvalo/voices/default
text="Hello from the installed library. It speaks one sentence, then another."
rate=22050

# ---------------------------------------------------------------------------
# The installed tree
# ---------------------------------------------------------------------------

expected=(
  bin/orvalo
  lib/liborvalo.so lib/liborvalo.so.1 lib/liborvalo.so.1.0.0 lib/liborvalo.a
  include/orvalo/orvalo.h include/orvalo/orvalo_version.h
  lib/pkgconfig/orvalo.pc
  lib/cmake/orvalo/orvaloConfig.cmake lib/cmake/orvalo/orvaloConfigVersion.cmake
  share/orvalo/voices/default/loader.bin share/orvalo/voices/default/talker.bin
  share/orvalo/voices/default/description
  share/man/man1/orvalo.1 share/man/man3/orvalo.3
  share/doc/orvalo/README.md share/doc/orvalo/LICENSE
)
[ -e "$root/cli/orvalo-say.1" ] && expected+=(share/man/man1/orvalo-say.1)
[ -e "$build/bin/orvalo-say" ] && expected+=(bin/orvalo-say)
for notice in "$root"/talker/LICENSE* "$root"/talker/ATTRIBUTION*; do
  [ -e "$notice" ] && expected+=("share/doc/orvalo/voice/$(basename "$notice")")
done
tree_ok=1
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || { fail "install tree: $f is missing"; tree_ok=0; }
done
[ "$(readlink "$prefix/lib/liborvalo.so")" = liborvalo.so.1 ] &&
  [ "$(readlink "$prefix/lib/liborvalo.so.1")" = liborvalo.so.1.0.0 ] ||
  { fail "install tree: liborvalo.so -> liborvalo.so.1 -> liborvalo.so.1.0.0 links are wrong"; tree_ok=0; }
soname=$(readelf -d "$prefix/lib/liborvalo.so.1.0.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = liborvalo.so.1 ] || { fail "install tree: soname is '$soname', not liborvalo.so.1"; tree_ok=0; }
[ "$(wc -l <"$voice/description")" = 1 ] || { fail "install tree: the voice description is not one line"; tree_ok=0; }
[ "$tree_ok" = 1 ] && ok "install tree: ${#expected[@]} files, soname liborvalo.so.1"

# The shared library exports exactly the calls the header declares, and the
# static library defines no other global name.
grep -oE '\borvalo_[a-z0-9_]+\(' "$prefix/include/orvalo/orvalo.h" | tr -d '(' | sort -u >"$work/declared"
nm -D --defined-only "$prefix/lib/liborvalo.so" | awk '{print $NF}' | sed 's/@.*//' | sort -u >"$work/exported"
nm -g --defined-only "$prefix/lib/liborvalo.a" | awk 'NF == 3 {print $3}' | sort -u >"$work/static-globals"
for lib in exported:liborvalo.so static-globals:liborvalo.a; do
  if cmp -s "$work/declared" "$work/${lib%%:*}"; then
    ok "${lib#*:}: its global names are the $(wc -l <"$work/declared") orvalo_ calls of the header, nothing else"
  else
    fail "${lib#*:}: global names differ from the header's calls (< header, > library):"
    diff "$work/declared" "$work/${lib%%:*}" | grep '^[<>]' | head -20 | sed 's/^/    /'
  fi
done

# orvalo(3) shows every call of the header in its synopsis and describes it:
# a setter or getter by its setting's row in the settings table, any other
# call by an entry of its own.
page3=$root/engine/orvalo.3
awk '/^\.SH DESCRIPTION/ { on = 1 } /^\.SH / && !/DESCRIPTION/ { on = 0 } on' "$page3" >"$work/page3-description"
undocumented=()
while read -r call; do
  setting=${call#orvalo_[sg]et_}
  if ! grep -qF "$call(" "$page3"; then
    undocumented+=("$call (synopsis)")
  elif [ "$setting" != "$call" ]; then
    grep -q "^${setting}	" "$work/page3-description" || undocumented+=("$call (settings table)")
  else
    grep -qE "^\.BR .*\b$call\b" "$work/page3-description" || undocumented+=("$call (entry)")
  fi
done <"$work/declared"
if [ "${#undocumented[@]}" = 0 ]; then
  ok "orvalo(3): all $(wc -l <"$work/declared") calls in the synopsis and described"
else
  fail "orvalo(3) leaves out: ${undocumented[*]}"
fi

# The usage text and the manual page list the same options.
status=0
"$prefix/bin/orvalo" >/dev/null 2>"$work/usage" || status=$?
sed -n 's/^  \(--[a-z-]*\).*/\1/p' "$work/usage" | sort -u >"$work/usage-options"
awk 'prev == ".TP" && ($1 == ".B" || $1 == ".BI") { print $2 } { prev = $1 }' "$root/cli/orvalo.1" |
  sed 's/\\-/-/g' | grep '^--' | sort -u >"$work/page-options"
if [ "$status" = 1 ] && [ -s "$work/usage-options" ] && cmp -s "$work/usage-options" "$work/page-options"; then
  ok "manual page: describes the $(wc -l <"$work/usage-options") options of the usage text"
else
  fail "orvalo's usage text (status $status) and cli/orvalo.1 list different options (< usage, > page):"
  diff "$work/usage-options" "$work/page-options" | grep '^[<>]' | sed 's/^/    /'
fi

# The reference: the installed program with the installed voice.
mkdir -p "$work/ref"
if (cd "$work/ref" && env -i PATH=/usr/bin:/bin "$prefix/bin/orvalo" --rate "$rate" \
  "$voice/loader.bin" "$voice/talker.bin" "$text" ref.wav) 2>"$work/ref/stderr" &&
  [ "$(stat -c %s "$work/ref/ref.wav")" -gt $((44 + rate)) ]; then
  ok "installed program: $(tail -n 1 "$work/ref/stderr")"
else
  fail "the installed program did not speak with the installed voice:"
  sed 's/^/    /' "$work/ref/stderr"
fi
ref=$work/ref/ref.wav

# orvalo-say finds the bundled voice beside its own executable.
# say_check NAME EXE: EXE speaks the text into a WAV file from an empty folder.
say_check() {
  local name=$1 exe=$2 dir=$work/say-$1
  mkdir -p "$dir"
  if (cd "$dir" && env -i PATH=/usr/bin:/bin "$exe" -w out.wav "$text") >"$dir/stdout" 2>"$dir/stderr" &&
    [ "$(head -c 4 "$dir/out.wav")" = RIFF ] && [ "$(stat -c %s "$dir/out.wav")" -gt 8044 ]; then
    ok "$name: speaks with the voice it finds beside itself ($(stat -c %s "$dir/out.wav") byte WAV)"
  else
    fail "$name: did not speak with the voice beside it:"; sed 's/^/    /' "$dir/stderr" | head -5
  fi
}
[ -x "$prefix/bin/orvalo-say" ] && say_check "installed orvalo-say" "$prefix/bin/orvalo-say"

# ---------------------------------------------------------------------------
# Consumers
# ---------------------------------------------------------------------------

src=$work/consumer-src
mkdir -p "$src"
cp tests/install/speak.c tests/install/speak.cpp tests/install/CMakeLists.txt "$src/"

# check_consumer NAME KIND EXE [ENV...]: runs EXE from an empty folder with a
# bare environment; it must write the reference WAV, and be linked against
# the library of KIND (shared: from the prefix; static: not at all).
check_consumer() {
  local name=$1 kind=$2 exe=$3
  shift 3
  local dir=$work/run/$name
  mkdir -p "$dir"
  local needed
  needed=$(readelf -d "$exe" | sed -n 's/.*Shared library: \[\(liborvalo[^]]*\)\]/\1/p')
  if [ "$kind" = shared ] && [ "$needed" != liborvalo.so.1 ]; then
    fail "$name: needs '$needed', not liborvalo.so.1"; return
  fi
  if [ "$kind" = static ] && [ -n "$needed" ]; then
    fail "$name: linked statically but needs $needed"; return
  fi
  if [ "$kind" = shared ]; then
    local resolved
    resolved=$(cd "$dir" && env -i PATH=/usr/bin:/bin "$@" ldd "$exe" | sed -n 's/.*liborvalo.so.1 => \([^ ]*\).*/\1/p')
    if [ -z "$resolved" ] || [ "$(realpath "$resolved")" != "$(realpath "$prefix/lib/liborvalo.so.1")" ]; then
      fail "$name: liborvalo.so.1 resolves to '$resolved', not to the installed one"; return
    fi
  fi
  if ! (cd "$dir" && env -i PATH=/usr/bin:/bin "$@" "$exe" "$voice" "$rate" "$text" out.wav) >"$dir/stdout" 2>"$dir/stderr"; then
    fail "$name: did not run:"; sed 's/^/    /' "$dir/stderr"; return
  fi
  if ! cmp -s "$ref" "$dir/out.wav"; then
    fail "$name: its WAV differs from the program's: $(cmp "$ref" "$dir/out.wav" 2>&1 | head -1)"; return
  fi
  ok "$name: $(cat "$dir/stdout"), the program's WAV byte for byte"
}

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
warn=(-Wall -Wextra -Werror -pedantic)
for cc in gcc clang; do
  case $cc in gcc) cxx=g++ ;; clang) cxx=clang++ ;; esac
  echo "== consumers built with $cc and $cxx"
  out=$work/pc-$cc
  mkdir -p "$out"
  # pkg-config, as a Makefile would use it.
  read -ra cflags <<<"$(pkg-config --cflags orvalo)"
  read -ra libs <<<"$(pkg-config --libs orvalo)"
  read -ra static_libs <<<"$(pkg-config --libs --static orvalo)"
  libdir=$(pkg-config --variable=libdir orvalo)
  if quiet "$out/c-shared.log" "$cc" -std=c99 "${warn[@]}" "${cflags[@]}" "$src/speak.c" -o "$out/c-shared" "${libs[@]}" &&
    quiet "$out/c-static.log" "$cc" -std=c99 "${warn[@]}" -static "${cflags[@]}" "$src/speak.c" -o "$out/c-static" "${static_libs[@]}" &&
    quiet "$out/cxx-shared.log" "$cxx" -std=c++20 "${warn[@]}" "${cflags[@]}" "$src/speak.cpp" -o "$out/cxx-shared" "${libs[@]}" &&
    quiet "$out/cxx-static.log" "$cxx" -std=c++20 "${warn[@]}" -static "${cflags[@]}" "$src/speak.cpp" -o "$out/cxx-static" "${static_libs[@]}"; then
    check_consumer "pkg-config $cc C shared" shared "$out/c-shared" LD_LIBRARY_PATH="$libdir"
    check_consumer "pkg-config $cc C static" static "$out/c-static"
    check_consumer "pkg-config $cxx C++ shared" shared "$out/cxx-shared" LD_LIBRARY_PATH="$libdir"
    check_consumer "pkg-config $cxx C++ static" static "$out/cxx-static"
  else
    fail "pkg-config consumers with $cc did not build"
  fi
  # find_package, one language per project so that each links with its own
  # driver; CMake gives the shared ones an rpath to the prefix.
  for lang in C CXX; do
    b=$work/cmake-$cc-$lang
    name=c
    [ "$lang" = CXX ] && name=cxx
    if quiet "$b.log" env CC="$cc" CXX="$cxx" cmake -S "$src" -B "$b" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCONSUMER_LANGUAGE="$lang" -DCMAKE_BUILD_TYPE=Release &&
      quiet "$b.build.log" cmake --build "$b" -j "$jobs"; then
      check_consumer "find_package $cc $lang shared" shared "$b/speak_${name}_shared"
      check_consumer "find_package $cc $lang static" static "$b/speak_${name}_static"
    else
      fail "find_package consumers ($lang) with $cc did not build"
    fi
  done
done

# The README's C example, with the voice of the installed tree.
mkdir -p "$work/readme"
sed -n '/^```c$/,/^```$/p' README.md | sed '1d;$d' |
  sed "s|/usr/share/orvalo/voices/default|$voice|g" >"$work/readme/hello.c"
if [ -s "$work/readme/hello.c" ] &&
  quiet "$work/readme/cc.log" gcc -std=c99 "${warn[@]}" "$work/readme/hello.c" -o "$work/readme/hello" \
    $(pkg-config --cflags --libs orvalo) &&
  (cd "$work/readme" && env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$prefix/lib" ./hello) >"$work/readme/out" 2>&1 &&
  grep -qE '^[1-9][0-9]* samples$' "$work/readme/out"; then
  ok "README's C example ($(wc -l <"$work/readme/hello.c") lines): $(cat "$work/readme/out")"
else
  fail "README's C example does not build or run:"; cat "$work/readme/"*.log "$work/readme/out" 2>/dev/null | sed 's/^/    /'
fi
unset PKG_CONFIG_PATH

# An older major version must not be accepted by find_package(orvalo 2.0).
mkdir -p "$work/v2"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(v2 NONE)\nfind_package(orvalo 2.0 CONFIG REQUIRED)\n' \
  >"$work/v2/CMakeLists.txt"
if cmake -S "$work/v2" -B "$work/v2/b" -DCMAKE_PREFIX_PATH="$prefix" >"$work/v2.log" 2>&1; then
  fail "find_package(orvalo 2.0) accepted version 1.0.0"
elif grep -q '1\.0\.0' "$work/v2.log"; then
  ok "find_package(orvalo 2.0) refuses 1.0.0"
else
  fail "find_package(orvalo 2.0) failed for another reason:"; sed 's/^/    /' "$work/v2.log" | head -10
fi

# ---------------------------------------------------------------------------
# Packages
# ---------------------------------------------------------------------------

echo "== packages"
arch=$(dpkg --print-architecture)
pkg=$work/pkg
if quiet "$work/cpack.log" cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$pkg"; then
  deb=$pkg/orvalo_1.0.0_${arch}.deb
  tgz=$pkg/orvalo_1.0.0_${arch}.tar.gz
else
  fail "cpack did not make the packages"
  deb=
  tgz=
fi

if [ -n "$deb" ] && [ -f "$deb" ]; then
  fields_ok=1
  field() { dpkg-deb -f "$deb" "$1"; }
  for want in "Package=orvalo" "Version=1.0.0" "Architecture=$arch" "Section=sound"; do
    got=$(field "${want%%=*}")
    [ "$got" = "${want#*=}" ] || { fail "deb: ${want%%=*} is '$got', not '${want#*=}'"; fields_ok=0; }
  done
  [ -n "$(field Maintainer)" ] || { fail "deb: no Maintainer"; fields_ok=0; }
  [ -n "$(field Description)" ] || { fail "deb: no Description"; fields_ok=0; }
  depends=$(field Depends)
  [[ "$depends" == *libc6* ]] || { fail "deb: Depends '$depends' lacks the computed libc6"; fields_ok=0; }
  dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/deb-files"
  for f in usr/bin/orvalo usr/lib/liborvalo.so.1.0.0 usr/lib/liborvalo.a usr/include/orvalo/orvalo.h \
    usr/share/man/man1/orvalo.1 usr/share/man/man3/orvalo.3 usr/share/orvalo/voices/default/talker.bin \
    usr/share/doc/orvalo/LICENSE; do
    grep -qx "$f" "$work/deb-files" || { fail "deb: $f is not in the package"; fields_ok=0; }
  done
  [ "$fields_ok" = 1 ] && ok "deb: $(basename "$deb"), section sound, Depends: $depends"
else
  [ -n "$deb" ] && fail "cpack made no $(basename "$deb")"
fi

# The tarball holds the install tree.
if [ -n "$tgz" ] && [ -f "$tgz" ]; then
  (cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/tree-files"
  tar -tzf "$tgz" | sed 's|^\./||' | grep -v '/$' | sort >"$work/tgz-files"
  if [ -s "$work/tgz-files" ] && cmp -s "$work/tree-files" "$work/tgz-files"; then
    ok "tgz: $(basename "$tgz") holds the $(wc -l <"$work/tgz-files") files of the install tree"
  else
    fail "tgz: $(basename "$tgz") differs from the install tree (< tree, > tarball):"
    diff "$work/tree-files" "$work/tgz-files" | grep '^[<>]' | head -20 | sed 's/^/    /'
  fi
else
  [ -n "$tgz" ] && fail "cpack made no $(basename "$tgz")"
fi

# Installing the .deb changes the system, so it is done only as root, only
# when no orvalo package is installed already, and one run at a time.
deb_checks() {
  if [ "$(id -u)" != 0 ]; then
    echo "== deb install SKIPPED: needs root (apt-get install ./$(basename "$deb"))"
    return
  fi
  local lock=/run/lock/orvalo-deb-test.lock
  if [ -d /run/lock ] && exec 9>"$lock"; then
    flock -w 900 9 || { fail "deb install: another run has held $lock for 15 minutes"; return; }
  fi
  if dpkg-query -W -f '${Status}' orvalo 2>/dev/null | grep -q 'ok installed'; then
    echo "== deb install SKIPPED: an orvalo package is installed already; not replacing it"
    return
  fi
  # Minimal Debian images keep dpkg from unpacking manual pages and
  # documentation (path-exclude in /etc/dpkg/dpkg.cfg.d/); the package's own
  # are let through, as on a full system.
  local include=()
  if grep -qs '^path-exclude.*/usr/share/\(man\|doc\)' /etc/dpkg/dpkg.cfg.d/*; then
    echo "   dpkg excludes /usr/share/man or /usr/share/doc here; letting orvalo's files through"
    include=(-o "DPkg::Options::=--path-include=/usr/share/man/man*/orvalo*"
      -o "DPkg::Options::=--path-include=/usr/share/doc/orvalo/*")
  fi
  deb_installed=1
  if ! quiet "$work/apt-install.log" env DEBIAN_FRONTEND=noninteractive apt-get install -y \
    -o DPkg::Lock::Timeout=300 "${include[@]}" "$deb"; then
    fail "apt-get install $(basename "$deb") failed"
    return
  fi
  local dir=$work/deb-run
  mkdir -p "$dir"
  local v=/usr/share/orvalo/voices/default
  if (cd "$dir" && env -i PATH=/usr/bin:/bin /usr/bin/orvalo --rate "$rate" "$v/loader.bin" "$v/talker.bin" \
    "$text" out.wav) 2>"$dir/stderr" && cmp -s "$ref" "$dir/out.wav"; then
    ok "deb: /usr/bin/orvalo with $v writes the reference WAV"
  else
    fail "deb: /usr/bin/orvalo did not write the reference WAV:"; sed 's/^/    /' "$dir/stderr"
  fi
  [ -x /usr/bin/orvalo-say ] && say_check "deb: /usr/bin/orvalo-say" /usr/bin/orvalo-say
  local page1 page3
  page1=$(man -w orvalo 2>/dev/null || true)
  page3=$(man -w 3 orvalo 2>/dev/null || true)
  if [[ "$page1" == /usr/share/man/man1/orvalo.1* ]] && [[ "$page3" == /usr/share/man/man3/orvalo.3* ]]; then
    ok "deb: man -w orvalo finds $page1 and $page3"
  else
    fail "deb: man -w orvalo gives '$page1', man -w 3 orvalo '$page3'"
  fi
  # The library from /usr: found by pkg-config's default path and by the
  # dynamic linker without help.
  if quiet "$dir/cc.log" gcc -std=c99 "${warn[@]}" "$src/speak.c" -o "$dir/speak" \
    $(env -u PKG_CONFIG_PATH pkg-config --cflags --libs orvalo); then
    mkdir -p "$dir/lib"
    if (cd "$dir/lib" && env -i PATH=/usr/bin:/bin "$dir/speak" "$v" "$rate" "$text" out.wav) >/dev/null \
      2>"$dir/lib/stderr" && cmp -s "$ref" "$dir/lib/out.wav"; then
      ok "deb: a C program built with pkg-config against /usr runs with /usr/lib/liborvalo.so.1"
    else
      fail "deb: the C program against /usr did not write the reference WAV:"; sed 's/^/    /' "$dir/lib/stderr"
    fi
  else
    fail "deb: a C program does not build against the installed package"
  fi
  # Removal, then a purge, which drops the package's record (its ldconfig
  # script) from the dpkg database as well.
  if quiet "$work/apt-remove.log" apt-get remove -y -o DPkg::Lock::Timeout=300 orvalo && [ ! -e /usr/bin/orvalo ] &&
    [ ! -e /usr/lib/liborvalo.so.1 ] && ! ldconfig -p | grep -q liborvalo; then
    ok "deb: apt-get remove orvalo leaves no program or library behind"
  else
    fail "deb: apt-get remove orvalo did not remove the package's files"
  fi
  quiet "$work/apt-purge.log" apt-get purge -y -o DPkg::Lock::Timeout=300 orvalo && deb_installed=0
}
[ -n "$deb" ] && [ -f "$deb" ] && deb_checks

echo "install: $passed passed, $failed failed"
[ "$failed" = 0 ]
