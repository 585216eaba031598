#!/usr/bin/env bash
# Tarrio's cost while it counts down with the overlay closed, side by side with
# the floor (a bare Qt tray program updating a tooltip once a second): CPU
# time, wake-ups (context switches of all threads), RSS and PSS over a window
# of SECONDS (default 60). Both run at once on one private X server and session
# bus with a StatusNotifier watcher, each with its own empty home folder.
#
#   bench/measure-resting-cost.sh [SECONDS]
#
# It builds both programs as a release build in build-bench/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
window=${1:-60}

if [[ -z "${TARRIO_BENCH_INNER:-}" ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARRIO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target tarrio tray_floor >/dev/null
    export TARRIO_BENCH_INNER=1
    exec dbus-run-session -- tests/support/with-xvfb.sh --single "$0" "$window" 2>/dev/null
fi

status-notifier-watcher >/dev/null 2>&1 &
watcher=$!
work=$(mktemp -d)
cleanup() { kill "${pids[@]}" "$watcher" 2>/dev/null || true; rm -rf "$work"; }
pids=()
trap cleanup EXIT

start() { # name command...
    local name=$1; shift
    mkdir -p "$work/$name/Documents" "$work/$name/run"
    chmod 700 "$work/$name/run"
    HOME="$work/$name" XDG_RUNTIME_DIR="$work/$name/run" XDG_CONFIG_HOME="$work/$name/.config" \
        "$@" >"$work/$name.log" 2>&1 &
    pids+=($!)
}

# Quiet hours off, so the countdown really counts during the window.
python3 - "$work/tarrio/Documents/pomelle.sqlite3" <<'PY'
import os, sqlite3, sys
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
db = sqlite3.connect(sys.argv[1])
db.execute('CREATE TABLE IF NOT EXISTS "settings" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, '
           '"reminder_interval" INTEGER NOT NULL DEFAULT 60, "main_countdown" INTEGER NOT NULL DEFAULT 60, '
           '"mute_start" TEXT, "mute_end" TEXT)')
db.execute('INSERT INTO settings (reminder_interval, main_countdown, mute_start, mute_end) VALUES (60, 60, "", "")')
db.commit()
PY

start tarrio "$build/bin/tarrio"
start floor "$build/bin/tray_floor"

sample() { # pid -> "cpu_ticks switches"
    local pid=$1 ticks switches=0
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    for s in /proc/"$pid"/task/*/status; do
        switches=$((switches + $(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print n}' "$s")))
    done
    echo "$ticks $switches"
}
memory() { # pid -> "rss_kb pss_kb"
    echo "$(awk '/^VmRSS/ {print $2}' "/proc/$1/status") $(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup")"
}

sleep 5 # start-up settles
read -r t0a s0a <<<"$(sample "${pids[0]}")"
read -r t0b s0b <<<"$(sample "${pids[1]}")"
sleep "$window"
read -r t1a s1a <<<"$(sample "${pids[0]}")"
read -r t1b s1b <<<"$(sample "${pids[1]}")"
read -r rssa pssa <<<"$(memory "${pids[0]}")"
read -r rssb pssb <<<"$(memory "${pids[1]}")"
hz=$(getconf CLK_TCK)

awk -v hz="$hz" -v w="$window" \
    -v ca=$((t1a - t0a)) -v cb=$((t1b - t0b)) -v wa=$((s1a - s0a)) -v wb=$((s1b - s0b)) \
    -v ra="$rssa" -v rb="$rssb" -v pa="$pssa" -v pb="$pssb" 'BEGIN {
    printf "resting cost over %d s        tarrio      floor      ratio\n", w
    printf "CPU time (ms)              %9.0f  %9.0f  %9.2f\n", ca * 1000 / hz, cb * 1000 / hz, (cb ? ca / cb : 0)
    printf "wake-ups (ctx switches)    %9d  %9d  %9.2f\n", wa, wb, (wb ? wa / wb : 0)
    printf "RSS (KiB)                  %9d  %9d  %9.2f\n", ra, rb, ra / rb
    printf "PSS (KiB)                  %9d  %9d  %9.2f\n", pa, pb, pa / pb
}'
echo "tarrio's console during the window:"
tail -n 3 "$work/tarrio.log"
