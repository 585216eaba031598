#!/usr/bin/env bash
# How long a break takes to reach the screen: from the countdown's deadline to
# the overlay window mapped on both monitors, and to its first frame there,
# over BREAKS breaks (default 3), median and max. Tarrio runs with a
# one-minute interval and a one-second break on a private X server with two
# 1920x1080 monitors and a private session bus, in an empty home of its own;
# bench/overlay_latency.cpp watches it from outside. About a minute a break;
# nobody touches the virtual display, so from the fifth minute on the idle
# pause holds the countdown: four breaks at most.
#
#   bench/measure-overlay-latency.sh [BREAKS]
#
# It builds both programs as a release build in build-bench/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
breaks=${1:-3}

if [[ -z "${TARRIO_BENCH_INNER:-}" ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARRIO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target tarrio overlay_latency >/dev/null
    export TARRIO_BENCH_INNER=1
    # The session bus complains that it may not raise its file limit: noise.
    exec dbus-run-session -- tests/support/with-xvfb.sh "$0" "$breaks" 2> >(grep -v '^dbus-daemon' >&2)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Documents" "$work/run" "$work/.config" "$work/.local/share"
chmod 700 "$work/run"

# A one-minute countdown, a one-second break, no quiet hours; the rest as a
# new installation has it (the desktop's own wallpaper, blurred).
python3 - "$work/Documents/pomelle.sqlite3" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute('CREATE TABLE IF NOT EXISTS "settings" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, '
           '"reminder_interval" INTEGER NOT NULL DEFAULT 60, "main_countdown" INTEGER NOT NULL DEFAULT 60, '
           '"mute_start" TEXT, "mute_end" TEXT)')
db.execute("INSERT INTO settings (reminder_interval, main_countdown, mute_start, mute_end) VALUES (1, 1, '', '')")
db.commit()
PY

echo "measuring $breaks breaks, about $((breaks * 62)) s"
HOME="$work" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" \
    "$build/bin/overlay_latency" "$build/bin/tarrio" "$breaks"
