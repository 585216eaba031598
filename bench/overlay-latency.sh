#!/usr/bin/env bash
# Deadline to first complete frame on every output, with the background made
# ahead of the deadline (bench/overlay_first_frame.cpp), on each display
# system with two 1920x1080 outputs:
#   x11    a private Xvfb server with two monitors (tests/support/with-xvfb.sh)
#   gnome  GNOME Shell 43 headless, two virtual monitors
#   sway   sway 1.7 headless (pixman), two outputs; as an ordinary user
#   kwin   KWin 5.27 virtual, two outputs
# Each runs on a private session bus and prints one line: median, p90 and max
# over RUNS breaks (default 30), the number of outputs and what "on screen"
# means there. The full figures of each run are kept in $TMPDIR and named.
#
#   bench/overlay-latency.sh [x11|gnome|sway|kwin|all] [RUNS]
#
# It builds the bench as a release build in build-bench/ first; with
# TARRIO_BENCH_BUILD=DIR it runs DIR/bin/overlay_first_frame as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

inner() {
    local platform=$1 bin=$2 runs=$3
    work=$(mktemp -d)
    chmod 700 "$work"
    export XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=tarrio-bench
    local compositor=()
    log=$work/compositor.log
    case "$platform" in
    gnome)
        # Its login-manager lookup aborts the start without a system bus.
        DBUS_SYSTEM_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address)
        export DBUS_SYSTEM_BUS_ADDRESS
        compositor=(gnome-shell --headless --wayland --wayland-display=tarrio-bench
            --virtual-monitor 1920x1080 --virtual-monitor 1920x1080)
        ;;
    sway)
        printf 'output HEADLESS-1 mode 1920x1080 position 0 0\noutput HEADLESS-2 mode 1920x1080 position 1920 0\n' \
            >"$work/sway.conf"
        # sway names its own socket: it is linked to the name the bench uses.
        compositor=(env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2
            WLR_LIBINPUT_NO_DEVICES=1 sway --config "$work/sway.conf")
        ;;
    kwin)
        # The packaged binary carries a file capability a sandboxed root may
        # not exec: a copy of it runs.
        cp /usr/bin/kwin_wayland "$work/kwin_wayland"
        compositor=("$work/kwin_wayland" --virtual --no-lockscreen --width 1920 --height 1080
            --output-count 2 --socket tarrio-bench)
        ;;
    esac
    WAYLAND_DISPLAY= QT_QPA_PLATFORM= "${compositor[@]}" >"$log" 2>&1 &
    pid=$!
    trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT
    local socket=
    for _ in $(seq 300); do
        if [[ $platform == sway ]]; then
            socket=$(find "$work" -maxdepth 1 -name 'wayland-*' -type s | head -n1)
        elif [[ -S $work/tarrio-bench ]]; then
            socket=$work/tarrio-bench
        fi
        [[ -n $socket ]] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    if [[ -z $socket ]]; then
        echo "$platform: the compositor did not start; its log:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    export WAYLAND_DISPLAY=$(basename "$socket")
    # The outputs are announced once the compositor is up.
    sleep 2
    "$bin" "$runs" "$platform"
}

if [[ "${1:-}" == --inner ]]; then
    inner "$2" "$3" "$4"
    exit
fi

which=${1:-all}
runs=${2:-30}
build=${TARRIO_BENCH_BUILD:-build-bench}
if [[ -z "${TARRIO_BENCH_BUILD:-}" ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARRIO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --parallel 2 --target overlay_first_frame >/dev/null
fi
[[ $build == /* ]] || build=$root/$build
bin=$build/bin/overlay_first_frame

need() {
    local program=$1 package=$2
    if ! command -v "$program" >/dev/null; then
        echo "overlay-latency: $program is missing: apt-get install -y $package" >&2
        exit 1
    fi
}

run() {
    local platform=$1 out
    out=$(mktemp "${TMPDIR:-/tmp}/overlay-latency-$platform.XXXXXX")
    case "$platform" in
    x11)
        need Xvfb xvfb
        dbus-run-session -- tests/support/with-xvfb.sh "$bin" "$runs" x11 >"$out" 2>&1 || true
        ;;
    gnome)
        need gnome-shell gnome-shell
        dbus-run-session -- "$0" --inner gnome "$bin" "$runs" >"$out" 2>&1 || true
        ;;
    sway)
        need sway sway
        # sway refuses to run as root.
        tests/support/unprivileged.sh dbus-run-session -- "$0" --inner sway "$bin" "$runs" >"$out" 2>&1 || true
        ;;
    kwin)
        need kwin_wayland kwin-wayland
        dbus-run-session -- "$0" --inner kwin "$bin" "$runs" >"$out" 2>&1 || true
        ;;
    *)
        echo "overlay-latency: unknown platform $platform" >&2
        exit 2
        ;;
    esac
    if ! grep "^$platform: " "$out"; then
        echo "$platform: no figures (see $out)"
        return 1
    fi
    echo "  (details: $out)"
}

status=0
if [[ $which == all ]]; then
    for platform in x11 gnome sway kwin; do
        run "$platform" || status=1
    done
else
    run "$which" || status=1
fi
exit $status
