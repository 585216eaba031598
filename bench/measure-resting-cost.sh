#!/usr/bin/env bash
# Tarrio's cost while it counts down with the overlay closed, side by side with
# the floor (a bare Qt tray program updating a tooltip once a second): CPU
# time, wake-ups (context switches of all threads), RSS and PSS over a window
# of SECONDS (default 60), then where the differences lie: wake-ups per thread
# and PSS per mapped file. Both run at once on one private X server and
# session bus with a StatusNotifier watcher and host, each with its own empty
# home folder. Last, the memory of each once more with the other one stopped:
# run side by side, the two split the pages of the libraries both use, which
# lowers the floor's PSS more than Tarrio's; alone, each carries them whole,
# as on a desktop where no other Qt program runs.
#
#   bench/measure-resting-cost.sh [SECONDS]
#
# A StatusNotifier host runs, as on a desktop panel; TARRIO_BENCH_TRAY_HOST=0
# leaves it out (see bench/tray-session.sh).
#
# It builds both programs as a release build in build-bench/ first; with
# TARRIO_BENCH_BUILD=DIR it measures the programs in DIR/bin as they are
# (an older build, for a before and after).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TARRIO_BENCH_BUILD:-build-bench}
window=${1:-60}

if [[ -z "${TARRIO_BENCH_INNER:-}" ]]; then
    if [[ -z "${TARRIO_BENCH_BUILD:-}" ]]; then
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARRIO_BUILD_TESTS=OFF >/dev/null
        cmake --build "$build" --parallel "$(nproc)" --target tarrio tray_floor >/dev/null
    fi
    export TARRIO_BENCH_INNER=1
    exec dbus-run-session -- tests/support/with-xvfb.sh --single "$0" "$window" 2>/dev/null
fi

source bench/tray-session.sh
work=$(mktemp -d)
cleanup() { kill "${pids[@]}" 2>/dev/null || true; stop_tray_session; rm -rf "$work"; }
pids=()
trap cleanup EXIT
start_tray_session "$work"

start() { # name command...
    local name=$1; shift
    mkdir -p "$work/$name/Documents" "$work/$name/run"
    chmod 700 "$work/$name/run"
    HOME="$work/$name" XDG_RUNTIME_DIR="$work/$name/run" XDG_CONFIG_HOME="$work/$name/.config" \
        "$@" >"$work/$name.log" 2>&1 &
    pids+=($!)
}

# Quiet hours off, so the countdown really counts during the window.
seed() { # home folder
    python3 - "$1/Documents/pomelle.sqlite3" <<'PY'
import os, sqlite3, sys
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
db = sqlite3.connect(sys.argv[1])
db.execute('CREATE TABLE IF NOT EXISTS "settings" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, '
           '"reminder_interval" INTEGER NOT NULL DEFAULT 60, "main_countdown" INTEGER NOT NULL DEFAULT 60, '
           '"mute_start" TEXT, "mute_end" TEXT)')
db.execute('INSERT INTO settings (reminder_interval, main_countdown, mute_start, mute_end) VALUES (60, 60, "", "")')
db.commit()
PY
}
seed "$work/tarrio"

start tarrio "$build/bin/tarrio"
start floor "$build/bin/tray_floor"

threads() { # pid -> one "tid name switches" line per thread
    local s
    for s in /proc/"$1"/task/*/status; do
        awk -v tid="$(basename "$(dirname "$s")")" '/^Name:/ {sub(/^Name:[ \t]*/, ""); gsub(/ /, "_"); name = $0}
            /^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2}
            END {printf "%s %s %d\n", tid, name, n}' "$s" 2>/dev/null || true
    done
}
sample() { # pid -> "cpu_microseconds switches"
    local pid=$1 cpu=0 switches=0 t
    # Time on the CPU from the scheduler, in nanoseconds (the clock ticks of
    # /proc/PID/stat are 10 ms: too coarse for a program this quiet).
    for t in /proc/"$pid"/task/*; do
        cpu=$((cpu + $(awk '{print int($1 / 1000)}' "$t/schedstat")))
        switches=$((switches + $(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print n}' "$t/status")))
    done
    echo "$cpu $switches"
}
memory() { # pid -> "rss_kb pss_kb uss_kb"
    echo "$(awk '/^VmRSS/ {print $2}' "/proc/$1/status")" \
        "$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup")" \
        "$(awk '/^Private_(Clean|Dirty):/ {n += $2} END {print n}' "/proc/$1/smaps_rollup")"
}

sleep 5 # start-up settles
read -r t0a s0a <<<"$(sample "${pids[0]}")"
read -r t0b s0b <<<"$(sample "${pids[1]}")"
threads "${pids[0]}" >"$work/threads0.tarrio"
threads "${pids[1]}" >"$work/threads0.floor"
sleep "$window"
read -r t1a s1a <<<"$(sample "${pids[0]}")"
read -r t1b s1b <<<"$(sample "${pids[1]}")"
threads "${pids[0]}" >"$work/threads1.tarrio"
threads "${pids[1]}" >"$work/threads1.floor"
for name in tarrio floor; do
    grep -E '^(Pss|Rss):|^[0-9a-f]+-' "/proc/${pids[$([[ $name == tarrio ]] && echo 0 || echo 1)]}/smaps" \
        >"$work/smaps.$name" || true
done
read -r rssa pssa ussa <<<"$(memory "${pids[0]}")"
read -r rssb pssb ussb <<<"$(memory "${pids[1]}")"
awk -v w="$window" \
    -v ca=$((t1a - t0a)) -v cb=$((t1b - t0b)) -v wa=$((s1a - s0a)) -v wb=$((s1b - s0b)) \
    -v ra="$rssa" -v rb="$rssb" -v pa="$pssa" -v pb="$pssb" -v ua="$ussa" -v ub="$ussb" 'BEGIN {
    printf "resting cost over %d s        tarrio      floor      ratio\n", w
    printf "CPU time (ms)              %9.1f  %9.1f  %9.2f\n", ca / 1000, cb / 1000, (cb ? ca / cb : 0)
    printf "wake-ups (ctx switches)    %9d  %9d  %9.2f\n", wa, wb, (wb ? wa / wb : 0)
    printf "RSS (KiB)                  %9d  %9d  %9.2f\n", ra, rb, ra / rb
    printf "PSS (KiB)                  %9d  %9d  %9.2f\n", pa, pb, pa / pb
    printf "USS (KiB, private pages)   %9d  %9d  %9.2f\n", ua, ub, ua / ub
}'

# Where the difference lies: wake-ups per thread name over the window, and
# PSS per mapping (file name, [heap], or anonymous) at its end.
echo
echo "wake-ups per thread          tarrio      floor"
for name in tarrio floor; do
    awk -v who="$name" 'NR == FNR {start[$1] = $3; next} {print who, $2, $3 - ($1 in start ? start[$1] : 0)}' \
        "$work/threads0.$name" "$work/threads1.$name"
done | awk '{n[$2] += 0; if ($1 == "tarrio") a[$2] += $3; else b[$2] += $3}
    END {for (k in n) printf "  %-25s %9d  %9d\n", k, a[k], b[k]}' | sort -k2,2nr -k3,3nr
echo
echo "PSS per mapping (KiB)        tarrio      floor"
for name in tarrio floor; do
    awk -v who="$name" '/^[0-9a-f]+-/ {m = ($6 == "" ? "[anonymous]" : $6); sub(/.*\//, "", m); next}
        /^Pss:/ {print who, m, $2}' "$work/smaps.$name"
done | awk '{n[$2] += 0; if ($1 == "tarrio") a[$2] += $3; else b[$2] += $3}
    END {for (k in n) if (a[k] + b[k] >= 100) printf "  %-25s %9d  %9d\n", k, a[k], b[k]}' | sort -k2,2nr -k3,3nr
echo
echo "tarrio's console during the window:"
tail -n 3 "$work/tarrio.log"

# Each alone, after the same 5 s of start-up, on the same server and bus.
kill "${pids[@]}" 2>/dev/null || true
wait "${pids[@]}" 2>/dev/null || true
alone() { # name command... -> "rss_kb pss_kb uss_kb" of the command alone
    local name=$1; shift
    pids=()
    start "$name-alone" "$@"
    sleep 5
    memory "${pids[0]}"
    kill "${pids[0]}" 2>/dev/null || true
    wait "${pids[0]}" 2>/dev/null || true
}
seed "$work/tarrio-alone"
read -r rssa pssa ussa <<<"$(alone tarrio "$build/bin/tarrio")"
read -r rssb pssb ussb <<<"$(alone floor "$build/bin/tray_floor")"
echo
awk -v ra="$rssa" -v rb="$rssb" -v pa="$pssa" -v pb="$pssb" -v ua="$ussa" -v ub="$ussb" 'BEGIN {
    printf "each alone                   tarrio      floor      ratio\n"
    printf "RSS (KiB)                  %9d  %9d  %9.2f\n", ra, rb, ra / rb
    printf "PSS (KiB)                  %9d  %9d  %9.2f\n", pa, pb, pa / pb
    printf "USS (KiB, private pages)   %9d  %9d  %9.2f\n", ua, ub, ua / ub
}'
