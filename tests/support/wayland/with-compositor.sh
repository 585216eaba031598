#!/usr/bin/env bash
# Runs a command inside a private Wayland session: a real compositor started
# headless with two 1920x1080 outputs side by side, on its own session bus
# (with an accessibility bus) and a stand-in system bus. The command's exit
# status is returned; the compositor, the buses and every process started
# inside the session are ended afterwards and the session's folder removed.
#
#   with-compositor.sh gnome|sway|kwin COMMAND [ARG...]
#
# The command gets:
#   WAYLAND_DISPLAY        absolute path of the compositor's socket (clients
#                          reach it whatever their own XDG_RUNTIME_DIR)
#   XDG_SESSION_TYPE=wayland, QT_QPA_PLATFORM=wayland, DISPLAY unset
#   DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS  the private buses
#   HOME, XDG_RUNTIME_DIR  the session's own (removed afterwards)
#   TARRIO_COMPOSITOR      gnome, sway or kwin
#   TARRIO_COMPOSITOR_CTL  compositor-ctl.py, which lists windows and
#                          outputs, takes screenshots and makes input on this
#                          compositor (see its head)
#   SWAYSOCK (sway), TARRIO_COMPOSITOR_LOG (the compositor's log)
#
# The command runs once the compositor is ready: its socket answers, both
# outputs exist and its inspection route answers (GNOME: unsafe mode through a
# test-only extension, overview hidden; KWin: its scripting object; sway: its
# IPC). A missing compositor fails with the apt-get line that installs it.
# sway refuses to run as root: run this through tests/support/unprivileged.sh.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
kind=${1:-}
shift || true
if [[ $# -eq 0 ]]; then
    echo "usage: with-compositor.sh gnome|sway|kwin COMMAND [ARG...]" >&2
    exit 2
fi

need() { # program package
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "with-compositor: $1 is missing: apt-get install $2" >&2
        exit 1
    fi
}
case "$kind" in
gnome) need gnome-shell gnome-shell ;;
sway)
    need sway sway
    need swaymsg sway
    need grim grim
    ;;
kwin) need kwin_wayland kwin-wayland ;;
*)
    echo "with-compositor: unknown compositor '$kind' (gnome, sway or kwin)" >&2
    exit 2
    ;;
esac
need dbus-daemon dbus
[[ -x /usr/bin/python3 ]] || { echo "with-compositor: /usr/bin/python3 is missing: apt-get install python3 python3-dbus" >&2; exit 1; }
need weston-terminal weston
[[ -x /usr/libexec/at-spi-bus-launcher ]] || {
    echo "with-compositor: /usr/libexec/at-spi-bus-launcher is missing: apt-get install at-spi2-core" >&2
    exit 1
}
if [[ $kind == sway && $(id -u) -eq 0 ]]; then
    echo "with-compositor: sway refuses to run as root: run this through tests/support/unprivileged.sh" >&2
    exit 1
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/tarrio-wl.XXXXXX")
chmod 0700 "$base"
mkdir -m 0700 "$base/home" "$base/runtime"
# Every process of this session carries the marker in its environment (bus
# activation and the compositors pass theirs on), so the teardown ends
# exactly these and nothing of another session running side by side.
export TARRIO_WAYLAND_SESSION="$base"
export HOME="$base/home" XDG_RUNTIME_DIR="$base/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP SWAYSOCK I3SOCK
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS QT_QPA_PLATFORM
log="$base/compositor.log"
export TARRIO_COMPOSITOR="$kind" TARRIO_COMPOSITOR_LOG="$log" TARRIO_COMPOSITOR_CTL="$here/compositor-ctl.py"

compositor=""
# Read in bash itself: a helper program started here would carry the marker
# too, and so would the subshell that runs this, which is left out by its
# process id along with the script's own.
session_processes() {
    local file pid entry
    for file in /proc/[0-9]*/environ; do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
        while IFS= read -r -d '' entry; do
            if [[ $entry == "TARRIO_WAYLAND_SESSION=$base" ]]; then
                echo "$pid"
                break
            fi
        done 2>/dev/null <"$file"
    done
}
cleanup() {
    local status=$?
    set +e
    trap '' TERM INT
    exec 2>/dev/null # GNOME Shell may crash on its way out: no news for the test
    if [[ -n "$compositor" ]]; then
        kill -TERM "$compositor" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$compositor" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$compositor" 2>/dev/null
        wait "$compositor" 2>/dev/null
    fi
    # A folder for a run's evidence keeps the compositor's log too.
    if [[ -n "${TARRIO_TEST_SHOTS:-}" && -d "$TARRIO_TEST_SHOTS" ]]; then
        cp "$log" "$TARRIO_TEST_SHOTS/$kind-compositor-$$.log" 2>/dev/null
    fi
    local pids
    for signal in TERM KILL; do
        pids=$(session_processes)
        [[ -z "$pids" ]] && break
        # shellcheck disable=SC2086
        kill -"$signal" $pids 2>/dev/null
        for _ in $(seq 30); do [[ -z "$(session_processes)" ]] && break; sleep 0.1; done
    done
    rm -rf "$base"
    exit $status
}
trap cleanup EXIT
trap 'exit 143' TERM INT

fail_start() {
    echo "with-compositor: $kind did not become ready: $1; the end of its log:" >&2
    tail -n 30 "$log" >&2 || true
    exit 1
}

# The buses first: activated services (dconf, the accessibility registry)
# take the environment of the bus that starts them.
DBUS_SYSTEM_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --nopidfile | head -n1)
export DBUS_SYSTEM_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --nopidfile | head -n1)
export DBUS_SESSION_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &

case "$kind" in
gnome)
    # A test-only extension turns on unsafe mode, which org.gnome.Shell.Eval
    # and org.gnome.Shell.Screenshot need to answer.
    uuid=tarrio-test-unsafe@tarrio.test
    ext="$XDG_DATA_HOME/gnome-shell/extensions/$uuid"
    mkdir -p "$ext"
    printf '{"uuid": "%s", "name": "Test session", "description": "Opens the shell to test inspection", "shell-version": ["43"]}\n' \
        "$uuid" >"$ext/metadata.json"
    cat >"$ext/extension.js" <<'EOF'
function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
EOF
    gsettings set org.gnome.shell disable-user-extensions false
    gsettings set org.gnome.shell enabled-extensions "['$uuid']"
    gnome-shell --headless --wayland --no-x11 --wayland-display=wayland-tarrio \
        --virtual-monitor 1920x1080 --virtual-monitor 1920x1080 >"$log" 2>&1 &
    compositor=$!
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-tarrio"
    ;;
sway)
    cat >"$base/sway.conf" <<'EOF'
output HEADLESS-1 mode 1920x1080 position 0 0
output HEADLESS-2 mode 1920x1080 position 1920 0
focus_follows_mouse no
xwayland disable
EOF
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$base/sway.conf" >"$log" 2>&1 &
    compositor=$!
    ;;
kwin)
    # The packaged binary carries a file capability that a sandboxed root
    # may not exec; a copy without it runs.
    cp "$(command -v kwin_wayland)" "$base/kwin_wayland"
    # KWin offers its fake input only to programs whose desktop entry asks
    # for it: compositor-ctl.py's input runs on this Python.
    mkdir -p "$XDG_DATA_HOME/applications"
    cat >"$XDG_DATA_HOME/applications/tarrio-test-input.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test input
Exec=$(readlink -f /usr/bin/python3)
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
EOF
    # KWin looks the entry up in the service cache; built while it answers
    # its first clients, the cache would miss for them.
    need kbuildsycoca5 libkf5service-bin
    kbuildsycoca5 --noincremental >/dev/null 2>&1
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES="kwin_scripting=true" \
        "$base/kwin_wayland" --virtual --no-lockscreen --width 1920 --height 1080 --output-count 2 \
        --socket wayland-tarrio >"$log" 2>&1 &
    compositor=$!
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-tarrio"
    ;;
esac

running() { # a child that exited stays a zombie until waited for
    local state
    state=$(ps -o stat= -p "$compositor" 2>/dev/null || true)
    [[ -n "$state" && "$state" != Z* ]]
}
ready=0
deadline=$((SECONDS + 180))
while ((SECONDS < deadline)); do
    running || fail_start "it exited"
    case "$kind" in
    gnome)
        if [[ -S "$WAYLAND_DISPLAY" ]] && "$TARRIO_COMPOSITOR_CTL" ready >/dev/null 2>&1; then
            ready=1
        fi
        ;;
    sway)
        sock=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n1 || true)
        display=$(compgen -G "$XDG_RUNTIME_DIR/wayland-*" | grep -v '\.lock$' | head -n1 || true)
        if [[ -n "$sock" && -S "$display" ]]; then
            export SWAYSOCK="$sock" WAYLAND_DISPLAY="$display"
            "$TARRIO_COMPOSITOR_CTL" ready >/dev/null 2>&1 && ready=1
        fi
        ;;
    kwin)
        if [[ -S "$WAYLAND_DISPLAY" ]] && "$TARRIO_COMPOSITOR_CTL" ready >/dev/null 2>&1; then
            ready=1
        fi
        ;;
    esac
    [[ -n "${TARRIO_WAYLAND_DEBUG:-}" ]] && { date +%T.%N; "$TARRIO_COMPOSITOR_CTL" ready || true; }
    [[ $ready -eq 1 ]] && break
    sleep 0.1
done
[[ $ready -eq 1 ]] || fail_start "no answer within 180 s"

export XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
set +e
"$@"
status=$?
set -e
exit $status
