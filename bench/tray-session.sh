# Sourced by the bench scripts, inside their private session bus: the tray
# side of a desktop session. start_tray_session starts a StatusNotifier
# watcher and waits until it is on the bus; unless TARRIO_BENCH_TRAY_HOST=0 it
# then registers a StatusNotifier host (the tests' stand-in, which only
# listens), as a desktop panel would, so the programs show their icons over
# D-Bus and send their tooltip (and Tarrio its label) every second. Without
# a host both fall back to an XEmbed tray icon, which no tray shows here.
# stop_tray_session ends both.

tray_session_pids=()

start_tray_session() { # folder for the host's log
    status-notifier-watcher >/dev/null 2>&1 &
    tray_session_pids+=($!)
    local _
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null \
            | grep -q "boolean true" && break
        sleep 0.05
    done
    [[ "${TARRIO_BENCH_TRAY_HOST:-1}" == 0 ]] && return 0
    # The host reads its commands from a pipe this shell keeps open for it.
    mkfifo "$1/tray-host.in"
    /usr/bin/python3 tests/tray/sni_test_host.py <"$1/tray-host.in" >"$1/tray-host.log" 2>&1 &
    tray_session_pids+=($!)
    exec {tray_host_in}>"$1/tray-host.in"
    echo register-host >&"$tray_host_in"
    for _ in $(seq 100); do
        grep -q host-registered "$1/tray-host.log" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "tray-session: the StatusNotifier host did not register" >&2
    return 1
}

stop_tray_session() {
    kill "${tray_session_pids[@]}" 2>/dev/null || true
    [[ -n "${tray_host_in:-}" ]] && exec {tray_host_in}>&-
    return 0
}
