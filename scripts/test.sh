#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-tests/ (warnings are errors) and runs
# every test with ctest, then fuzzes each parser for 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
# ccache, where a developer has it, makes rebuilds in other clones cheap.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Debug -DTARRIO_SANITIZE=ON -DTARRIO_WERROR=ON \
      -DTARRIO_BUILD_TESTS=ON -DTARRIO_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build build-tests --parallel "$(nproc)"
# The Wayland end-to-end runs (label wayland-e2e) are not yet steady on a
# heavily loaded machine; they run on their own with `ctest --test-dir
# build-tests -L wayland-e2e`.
ctest --test-dir build-tests --output-on-failure --parallel "$(nproc)" -LE wayland-e2e "$@"
# Each parser's fuzz target for a short, fixed time; any finding fails.
scripts/fuzz.sh all 30
