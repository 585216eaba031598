#!/usr/bin/env bash
# Runs a command as a client of a headless sway of its own (two virtual
# outputs, software rendering, no input devices, no XWayland) and returns the
# command's exit status. sway refuses root: under a root ctest, run this
# through tests/support/unprivileged.sh. The command finds the compositor in
# WAYLAND_DISPLAY (and swaymsg in SWAYSOCK); Qt runs on its wayland platform.
set -euo pipefail

if ! command -v sway >/dev/null || ! command -v swaymsg >/dev/null; then
    echo "with-headless-sway: sway is missing: apt-get install -y sway" >&2
    exit 1
fi
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    echo "with-headless-sway: XDG_RUNTIME_DIR is not set" >&2
    exit 1
fi

dir=$(mktemp -d)
sway_pid=
cleanup() {
    if [[ -n "$sway_pid" ]]; then
        kill "$sway_pid" 2>/dev/null || true
        wait "$sway_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

# sway names its socket and IPC path itself; its first command tells them.
cat >"$dir/config" <<CONFIG
xwayland disable
exec echo "\$WAYLAND_DISPLAY \$SWAYSOCK" >"$dir/env.tmp" && mv "$dir/env.tmp" "$dir/env"
CONFIG
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 \
    sway --config "$dir/config" >"$dir/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 200); do
    [[ -s "$dir/env" ]] && break
    if ! kill -0 "$sway_pid" 2>/dev/null; then
        echo "with-headless-sway: sway ended at start:" >&2
        cat "$dir/sway.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [[ ! -s "$dir/env" ]]; then
    echo "with-headless-sway: sway did not start within 20 s:" >&2
    cat "$dir/sway.log" >&2
    exit 1
fi
read -r WAYLAND_DISPLAY SWAYSOCK <"$dir/env"
export WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
unset DISPLAY

set +e
"$@"
status=$?
set -e
exit $status
