#!/usr/bin/env bash
# Builds orvalo in Release and in the sanitizer configuration and runs every
# test in both. Installs missing Debian packages first when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

need_install=0
for tool in cmake g++ clang++ ca65 ld65 sox soxi valgrind pkg-config dpkg-shlibdeps file man unzip; do
  command -v "$tool" >/dev/null 2>&1 || need_install=1
done
[ -f /usr/include/gtest/gtest.h ] || need_install=1
[ -f /usr/include/benchmark/benchmark.h ] || need_install=1
/usr/bin/python3 -c 'import ensurepip, pytest, setuptools, wheel, distributed, numpy, mypy' 2>/dev/null || need_install=1
if [ "$need_install" = 1 ]; then
  if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
  else
    echo "missing build tools; run: sudo bash scripts/install-deps.sh" >&2
    exit 1
  fi
fi

# Every test runs with a temporary directory of its own, which must be empty
# again at the end; nothing new named orvalo* may appear in $TMPDIR (or /tmp)
# either.
system_tmp=${TMPDIR:-/tmp}
orvalo_tmp_entries() { find "$system_tmp" -maxdepth 1 -name '*orvalo*' 2>/dev/null | sort; }
tmp_before=$(orvalo_tmp_entries)
test_tmp=$(mktemp -d "${TMPDIR:-/tmp}/test-run.XXXXXX")
trap 'rm -rf "$test_tmp"' EXIT
export TMPDIR="$test_tmp" TEST_TMPDIR="$test_tmp"

echo "== Release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DORVALO_SANITIZE=ON -DORVALO_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

for extra in scripts/test-*.sh; do
  [ -f "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
left=$(find "$test_tmp" -mindepth 1 -maxdepth 1 2>/dev/null | sort)
new_in_tmp=$(comm -13 <(echo "$tmp_before") <(orvalo_tmp_entries) | sed '/^$/d')
if [ -n "$left" ] || [ -n "$new_in_tmp" ]; then
  echo "tests left files in the temporary directory:" >&2
  printf '%s\n' $left $new_in_tmp >&2
  exit 1
fi
echo "== all tests passed"
