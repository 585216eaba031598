#!/usr/bin/env bash
# Installs what is missing, builds Tarrio into build/ and starts build/bin/tarrio.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARRIO_BUILD_TESTS=OFF -DTARRIO_BUILD_BENCH=OFF >/dev/null
cmake --build build --parallel "$(nproc)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    cat >&2 <<'MSG'
Tarrio lives in the system tray and needs a desktop session: no DISPLAY or
WAYLAND_DISPLAY is set here. Start it from a terminal inside your desktop, or
try it on a virtual X server:

    Xvfb :5 -screen 0 1920x1080x24 & DISPLAY=:5 build/bin/tarrio
MSG
    exit 1
fi
exec build/bin/tarrio
