#!/usr/bin/env bash
# The Python package: installs ./python into a fresh virtual environment of
# Debian's Python and runs its tests there, then builds a wheel and proves it
# self-contained by speaking from a second environment that has only the wheel.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
python=/usr/bin/python3
scratch=$(mktemp -d)
# pip builds inside the source folder; remove what it leaves there, unless it
# was there before.
left_behind=()
for p in python/build python/src/orvalo.egg-info; do
  [ -e "$p" ] || left_behind+=("$p")
done
cleanup() {
  rm -rf "$scratch"
  for p in "${left_behind[@]}"; do rm -rf "$p"; done
}
trap cleanup EXIT
export PYTHONDONTWRITEBYTECODE=1 PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

# The programs to compare with: the build's, or built here (with the voice
# orvalo-say finds beside them).
bin=
if [ -x build/bin/orvalo ] && [ -x build/bin/orvalo-say ]; then bin=$root/build/bin; fi
if [ -z "$bin" ]; then
  cmake -S . -B "$scratch/programs" -DCMAKE_BUILD_TYPE=Release -DORVALO_TESTS=OFF -DORVALO_BENCH=OFF >/dev/null
  cmake --build "$scratch/programs" --target orvalo orvalo-say orvalo_voice >/dev/null
  bin=$scratch/programs/bin
fi
program=$bin/orvalo
echo "comparing with $program and $bin/orvalo-say"

echo "-- type check"
"$python" -m mypy --strict --cache-dir=/dev/null python/src/orvalo

echo "-- pip install into a fresh venv"
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-build-isolation ./python
(cd "$scratch" && "$scratch/venv/bin/python" -c "import orvalo; orvalo.speak('Hello there.').save('hi.wav')")
"$program" talker/bin/loader.bin talker/bin/talker.bin "Hello there." "$scratch/program-hi.wav" 2>/dev/null
cmp "$scratch/hi.wav" "$scratch/program-hi.wav"

echo "-- pytest"
(cd python && ORVALO_PROGRAM=$program ORVALO_SAY=$bin/orvalo-say "$scratch/venv/bin/python" -m pytest -p no:cacheprovider -q tests)

echo "-- wheel in a second venv"
"$scratch/venv/bin/pip" wheel --quiet --no-build-isolation --no-deps -w "$scratch/wheels" ./python
"$python" -m venv "$scratch/wheel-venv"
"$scratch/wheel-venv/bin/pip" install --quiet --no-deps "$scratch"/wheels/orvalo-*.whl
mkdir "$scratch/empty"
(cd "$scratch/empty" && env -u ORVALO_LIBRARY -u ORVALO_VOICE_PATH "$scratch/wheel-venv/bin/python" - "$scratch" <<'PY'
import sys
from pathlib import Path

import orvalo
from orvalo import _native

venv = Path(sys.argv[1]) / "wheel-venv"
assert Path(orvalo.__file__).is_relative_to(venv), orvalo.__file__
assert _native.library().path.is_relative_to(venv), _native.library().path
assert [v.name for v in orvalo.voices()] == ["default"]
assert (Path(orvalo.__file__).parent / "py.typed").is_file()
speech = orvalo.speak("Hello there.")
speech.save("hi.wav")
assert Path("hi.wav").read_bytes() == (Path(sys.argv[1]) / "program-hi.wav").read_bytes()
print(f"wheel {next((Path(sys.argv[1]) / 'wheels').glob('*.whl')).name}: {len(speech.samples)} samples")
PY
)
echo "python package tests passed"
