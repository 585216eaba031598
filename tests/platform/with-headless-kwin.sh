#!/usr/bin/env bash
# Runs a command as a client of a headless KWin of its own (one virtual
# output, no screen locker) and returns the command's exit status. Run it
# inside a session bus of its own (dbus-run-session), which KWin needs. The
# command finds the compositor in WAYLAND_DISPLAY; Qt runs on its wayland
# platform.
set -euo pipefail

if ! command -v kwin_wayland >/dev/null; then
    echo "with-headless-kwin: KWin is missing: apt-get install -y kwin-wayland" >&2
    exit 1
fi

dir=$(mktemp -d)
kwin_pid=
cleanup() {
    if [[ -n "$kwin_pid" ]]; then
        kill "$kwin_pid" 2>/dev/null || true
        wait "$kwin_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

# The packaged binary carries a file capability that a sandboxed root cannot
# execute; a copy has none. A runtime folder of its own keeps the socket apart
# from any other session.
cp "$(command -v kwin_wayland)" "$dir/kwin_wayland"
export XDG_RUNTIME_DIR="$dir/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket=tarrio-kwin
"$dir/kwin_wayland" --virtual --no-lockscreen --width 1024 --height 768 --socket "$socket" \
    >"$dir/kwin.log" 2>&1 &
kwin_pid=$!
for _ in $(seq 300); do
    [[ -S "$XDG_RUNTIME_DIR/$socket" ]] && break
    if ! kill -0 "$kwin_pid" 2>/dev/null; then
        echo "with-headless-kwin: KWin ended at start:" >&2
        cat "$dir/kwin.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [[ ! -S "$XDG_RUNTIME_DIR/$socket" ]]; then
    echo "with-headless-kwin: KWin did not start within 30 s:" >&2
    cat "$dir/kwin.log" >&2
    exit 1
fi
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
unset DISPLAY

set +e
"$@"
status=$?
set -e
exit $status
