#!/usr/bin/env bash
# Tarrio's memory over two breaks, side by side with the floor (a bare Qt tray
# program updating a tooltip once a second), in one run: a one-minute
# countdown, a 30-second break over the desktop's wallpaper, on a private X
# server with two 1920x1080 monitors and a session bus with a
# StatusNotifier watcher and host (TARRIO_BENCH_TRAY_HOST=0: no host, see
# bench/tray-session.sh), each program in an empty home of its own. About
# three and a half minutes.
#
# Resident memory (RSS), PSS and anonymous memory (heap; what no file backs,
# so the kernel cannot simply drop it) are sampled every 0.5 s:
# - counting down: 40 s into the first countdown, before the next break's
#   backgrounds are made (15 s before its deadline); CPU time and wake-ups
#   (context switches of all threads) over the 35 s before that;
# - peak of each break: from 15 s before its deadline to the overlay's close;
# - after each break: 30 s after the overlay closed.
#
#   bench/measure-break-memory.sh
#
# It builds both programs as a release build in build-bench/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench

if [[ -z "${TARRIO_BENCH_INNER:-}" ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARRIO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target tarrio tray_floor >/dev/null
    export TARRIO_BENCH_INNER=1
    exec dbus-run-session -- tests/support/with-xvfb.sh "$0" 2> >(grep -v '^dbus-daemon' >&2)
fi

source bench/tray-session.sh
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; stop_tray_session; rm -rf "$work"; }
trap cleanup EXIT
start_tray_session "$work"

start() { # name command...
    local name=$1; shift
    mkdir -p "$work/$name/Documents" "$work/$name/run" "$work/$name/.config" "$work/$name/.local/share"
    chmod 700 "$work/$name/run"
    HOME="$work/$name" XDG_RUNTIME_DIR="$work/$name/run" XDG_CONFIG_HOME="$work/$name/.config" \
        XDG_DATA_HOME="$work/$name/.local/share" "$@" >"$work/$name.log" 2>&1 &
    pids+=($!)
}

# A one-minute countdown, a 30-second break, no quiet hours; the background
# as a new installation has it (the desktop's own wallpaper, blurred).
mkdir -p "$work/tarrio/Documents"
python3 - "$work/tarrio/Documents/pomelle.sqlite3" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute('CREATE TABLE IF NOT EXISTS "settings" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, '
           '"reminder_interval" INTEGER NOT NULL DEFAULT 60, "main_countdown" INTEGER NOT NULL DEFAULT 60, '
           '"mute_start" TEXT, "mute_end" TEXT)')
db.execute("INSERT INTO settings (reminder_interval, main_countdown, mute_start, mute_end) VALUES (1, 30, '', '')")
db.commit()
PY

start tarrio "$build/bin/tarrio"
start floor "$build/bin/tray_floor"
tarrio=${pids[0]}
floor=${pids[1]}
t0=$(date +%s.%N)

sample() { # pid -> "cpu_ticks switches"
    local pid=$1 ticks switches=0
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    for s in /proc/"$pid"/task/*/status; do
        switches=$((switches + $(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print n}' "$s" 2>/dev/null || echo 0)))
    done
    echo "$ticks $switches"
}
memory() { # pid -> "rss_kb pss_kb anon_kb" (anonymous: heap and other memory no file backs)
    echo "$(awk '/^VmRSS/ {print $2}' "/proc/$1/status") $(awk '/^Pss:/ {p = $2} /^Anonymous:/ {u = $2} END {print p, u}' "/proc/$1/smaps_rollup")"
}
lines() { grep -c -F "$1" "$work/tarrio.log" || true; }

# The counting-down window: 5 s to 40 s into the first countdown.
sleep 5
read -r cpu0a sw0a <<<"$(sample "$tarrio")"
read -r cpu0b sw0b <<<"$(sample "$floor")"
sleep 35
read -r cpu1a sw1a <<<"$(sample "$tarrio")"
read -r cpu1b sw1b <<<"$(sample "$floor")"
read -r restRss restPss restUss <<<"$(memory "$tarrio")"
read -r floorRss floorPss _ <<<"$(memory "$floor")"

# Then every 0.5 s: the peak from here (15 s before the first deadline) to the
# first close, and from 15 s before the second deadline to the second close;
# the values 30 s after each close.
declare -a peakRss=(0 0) peakPss=(0 0) afterRss=(0 0) afterPss=(0 0) afterUss=(0 0) closedAt=(0 0)
closed="全屏提醒关闭"
# 0: first break coming or up; 1: after it; 2: waiting for the second's
# preparation; 3: second break coming or up; 4: after it.
phase=0
while ((phase < 5)); do
    read -r rss pss uss <<<"$(memory "$tarrio")"
    now=$(date +%s)
    case $phase in
    0 | 3)
        b=$((phase / 3))
        ((rss > peakRss[b])) && peakRss[b]=$rss
        ((pss > peakPss[b])) && peakPss[b]=$pss
        if (($(lines "$closed") > b)); then
            closedAt[b]=$now
            phase=$((phase + 1))
        fi
        ;;
    1 | 4)
        b=$((phase / 4))
        if ((now >= closedAt[b] + 30)); then
            afterRss[b]=$rss
            afterPss[b]=$pss
            afterUss[b]=$uss
            phase=$((phase + 1))
        fi
        ;;
    2)
        # The next countdown started at the close; its backgrounds are made
        # 15 s before its deadline.
        ((now >= closedAt[0] + 44)) && phase=3
        ;;
    esac
    if (($(date +%s) - ${t0%.*} > 400)); then
        echo "measure-break-memory: the breaks did not come" >&2
        cat "$work/tarrio.log" >&2
        exit 1
    fi
    sleep 0.5
done
read -r floorRss2 floorPss2 _ <<<"$(memory "$floor")"
hz=$(getconf CLK_TCK)

awk -v hz="$hz" -v ca=$((cpu1a - cpu0a)) -v cb=$((cpu1b - cpu0b)) -v wa=$((sw1a - sw0a)) -v wb=$((sw1b - sw0b)) \
    -v rr="$restRss" -v rp="$restPss" -v fr="$floorRss" -v fp="$floorPss" -v fr2="$floorRss2" -v fp2="$floorPss2" \
    -v p1r="${peakRss[0]}" -v p1p="${peakPss[0]}" -v p2r="${peakRss[1]}" -v p2p="${peakPss[1]}" \
    -v a1r="${afterRss[0]}" -v a1p="${afterPss[0]}" -v ru="$restUss" -v a1u="${afterUss[0]}" -v a2r="${afterRss[1]}" -v a2p="${afterPss[1]}" 'BEGIN {
    mb = 1024
    printf "two breaks (1-minute countdown, 30 s break, two 1920x1080 monitors)\n"
    printf "                                  tarrio       floor    ratio\n"
    printf "counting down, 35 s:\n"
    printf "  CPU time (ms)               %9.0f   %9.0f   %6.2f\n", ca * 1000 / hz, cb * 1000 / hz, (cb ? ca / cb : 0)
    printf "  wake-ups (ctx switches)     %9d   %9d   %6.2f\n", wa, wb, (wb ? wa / wb : 0)
    printf "  RSS (MiB)                   %9.1f   %9.1f   %6.2f\n", rr / mb, fr / mb, rr / fr
    printf "  PSS (MiB)                   %9.1f   %9.1f   %6.2f\n", rp / mb, fp / mb, rp / fp
    printf "                                RSS (MiB)   PSS (MiB)   RSS above counting down (MiB)\n"
    printf "  peak, break 1 (+ preparing) %9.1f   %9.1f   %9.1f\n", p1r / mb, p1p / mb, (p1r - rr) / mb
    printf "  30 s after break 1          %9.1f   %9.1f   %9.1f\n", a1r / mb, a1p / mb, (a1r - rr) / mb
    printf "  peak, break 2 (+ preparing) %9.1f   %9.1f   %9.1f\n", p2r / mb, p2p / mb, (p2r - a1r) / mb
    printf "  30 s after break 2          %9.1f   %9.1f   %9.1f\n", a2r / mb, a2p / mb, (a2r - rr) / mb
    printf "  floor at the end            %9.1f   %9.1f\n", fr2 / mb, fp2 / mb
    printf "after break 2 - after break 1: RSS %+.1f MiB, PSS %+.1f MiB\n", (a2r - a1r) / mb, (a2p - a1p) / mb
    printf "one-time cost of the first break (after break 1 - counting down): RSS %+.1f MiB, PSS %+.1f MiB, anonymous %+.1f MiB\n", (a1r - rr) / mb, (a1p - rp) / mb, (a1u - ru) / mb
    printf "after break 2 against the floor: RSS %.2f, PSS %.2f\n", a2r / fr2, a2p / fp2
}'
