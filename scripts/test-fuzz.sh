#!/usr/bin/env bash
# Short libFuzzer smoke run of every fuzz target: builds them with clang in
# build-fuzz and runs all of them side by side for FUZZ_SECONDS each
# (default 45), starting from the committed seeds and past findings in
# fuzz/corpus/<target>/ (read only; new inputs go to a scratch corpus).
# Fails on any finding; reproducers are left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-45}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
targets="fuzz_normalize fuzz_chunk fuzz_resample fuzz_engine fuzz_create fuzz_cpu fuzz_text_file fuzz_wav_writer"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DORVALO_FUZZ=ON -DORVALO_TESTS=OFF -DORVALO_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$jobs" --target $targets

artifacts=build-fuzz/artifacts
mkdir -p "$artifacts"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# A target that dies cannot remove its own scratch files; these land here.
mkdir -p "$corpus/tmp"
export TMPDIR="$corpus/tmp"

# The whole-engine targets boot the 6502 machine for every input, and an
# input may run into the engine's step limits, so a unit may take seconds.
declare -A pids
for t in $targets; do
  mkdir -p "$corpus/$t"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "$corpus/$t" "${seeds[@]}" >"$corpus/$t.log" 2>&1 &
  pids[$t]=$!
done

status=0
for t in $targets; do
  if wait "${pids[$t]}"; then
    echo "-- $t for ${seconds}s: $(grep -E '^stat::number_of_executed_units' "$corpus/$t.log" | awk '{print $2}') executions"
  else
    tail -n 60 "$corpus/$t.log" >&2
    echo "$t: finding; reproducer in $artifacts/" >&2
    status=1
  fi
done
exit $status
