#!/usr/bin/env bash
# Installs the Debian packages that building and testing orvalo needs.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# Wine runs the 32-bit Windows build through wine32, which comes from the
# i386 archive of an amd64 system.
windows_32=()
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  windows_32=(wine32)
fi
apt-get update
apt-get install -y --no-install-recommends \
  cmake make g++ clang libclang-rt-14-dev \
  libgtest-dev libbenchmark-dev \
  cc65 sox valgrind python3 \
  python3-venv python3-pytest python3-setuptools python3-wheel python3-distributed python3-numpy python3-mypy \
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 "${windows_32[@]}" \
  dpkg-dev file pkg-config man-db unzip
