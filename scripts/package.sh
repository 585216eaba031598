#!/usr/bin/env bash
# Builds the Debian package of Tarrio from the release tree build/ (the tree
# scripts/start.sh builds, without sanitizers) and leaves it there as
# build/tarrio_<version>_<arch>.deb. Install it with
#   sudo apt install ./build/tarrio_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARRIO_SANITIZE=OFF \
      -DTARRIO_BUILD_TESTS=OFF -DTARRIO_BUILD_BENCH=OFF >/dev/null
cmake --build build --parallel "$(nproc)"
cd build
cpack -G DEB
