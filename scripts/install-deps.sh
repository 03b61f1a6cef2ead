#!/usr/bin/env bash
# Installs the Debian packages that building and testing orvalo needs.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  cmake make g++ clang libclang-rt-14-dev \
  libgtest-dev libbenchmark-dev \
  cc65 sox valgrind
