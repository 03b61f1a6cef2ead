#!/usr/bin/env bash
# Short libFuzzer smoke run of the text helpers: builds the fuzz targets with
# clang in build-fuzz and runs each for FUZZ_SECONDS (default 30) from a fresh
# corpus. Fails on any finding; reproducers are left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
targets="fuzz_normalize fuzz_chunk fuzz_resample"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DORVALO_FUZZ=ON -DORVALO_TESTS=OFF -DORVALO_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$jobs" --target $targets

artifacts=build-fuzz/artifacts
mkdir -p "$artifacts"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT

status=0
for t in $targets; do
  mkdir -p "$corpus/$t"
  echo "-- $t for ${seconds}s"
  if ! "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$t-" "$corpus/$t" >"$corpus/$t.log" 2>&1; then
    tail -n 60 "$corpus/$t.log" >&2
    echo "$t: finding; reproducer in $artifacts/" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$corpus/$t.log" || true
  fi
done
exit $status
