#!/usr/bin/env bash
# Runs a command under a private Xvfb server that Qt sees as two 1920x1080
# monitors side by side (LEFT at 0,0 and RIGHT at 1920,0), or one monitor with
# --single. The server picks a free display number itself and is stopped when
# the command ends. The command's exit status is returned.
set -euo pipefail

monitors=2
if [[ "${1:-}" == "--single" ]]; then
    monitors=1
    shift
fi

width=$((1920 * monitors))
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${width}x1080x24" -noreset -nolisten tcp 3>"$fdfile" 2>/dev/null &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$fdfile"; }
trap cleanup EXIT

for _ in $(seq 100); do
    [[ -s "$fdfile" ]] && break
    sleep 0.05
done
display=$(head -n1 "$fdfile")
if [[ -z "$display" ]]; then
    echo "with-xvfb: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb

if [[ $monitors -eq 2 ]]; then
    xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen >/dev/null
    xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null
    xrandr --output screen --primary >/dev/null
fi

set +e
"$@"
status=$?
set -e
exit $status
