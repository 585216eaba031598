#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-tests/ (warnings are errors) and runs
# every test with ctest.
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
# One test per core, plus the Wayland end-to-end runs beside them: those
# mostly wait on real time, so each takes a "waiting" slot rather than a core's
# (RESOURCE_GROUPS in tests/CMakeLists.txt and tests/app/CMakeLists.txt).
cores=$(nproc)
waiting=3
resources="$PWD/build-tests/ctest-resources.json"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}], "waiting": [{"id": "0", "slots": %d}]}]}\n' \
    "$cores" "$waiting" >"$resources"
ctest --test-dir build-tests --output-on-failure --parallel $((cores + waiting)) \
      --resource-spec-file "$resources" "$@"
