#!/usr/bin/env bash
# Runs a command as an ordinary user. Some checks prove nothing as root (file
# permissions do not stop it) and some programs refuse to run as root (sway),
# yet CI runs the suite as root.
#
# As root: makes the user $TARRIO_TEST_USER (default "tarrio-test", a system
# account without login) if it is missing, gives it a fresh HOME,
# XDG_RUNTIME_DIR (mode 0700) and TMPDIR for this run, and runs the command as
# that user; the rest of the environment is passed on, less the XDG folders
# that name root's own. Start any session bus or X server the command needs
# inside it (dbus-run-session, with-xvfb.sh), so that they belong to the user
# too. The run's folders are removed afterwards.
# When that user cannot reach the command, root runs it without the
# capabilities that override file permissions.
# As anyone else: runs the command as it is.
# Either way the command's exit status is returned.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
    exec "$@"
fi

user=${TARRIO_TEST_USER:-tarrio-test}
if ! id -u "$user" >/dev/null 2>&1; then
    # Tests start side by side under ctest -j: one makes the user, the others
    # wait for it (the lock is this script, which every caller can read).
    exec 9<"${BASH_SOURCE[0]}"
    flock 9
    if ! id -u "$user" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$user"
    fi
    exec 9<&-
fi
uid=$(id -u "$user")
gid=$(id -g "$user")
if [[ $uid -eq 0 ]]; then
    echo "unprivileged: $user is root" >&2
    exit 1
fi

# The user must reach the command. A build tree in a folder only root may
# enter (/root, say) is out of its reach: there the command runs as root
# without the capabilities that let root past file permissions, which is what
# permission checks need (a program that refuses root still refuses).
program=$(command -v "$1" || true)
if [[ -z "$program" ]]; then
    echo "unprivileged: no command $1" >&2
    exit 1
fi
if ! setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$program"; then
    echo "unprivileged: $user cannot reach $program; running it as root without file-access capabilities" >&2
    exec setpriv --bounding-set=-dac_override,-dac_read_search,-fowner,-linux_immutable -- "$@"
fi

# In /tmp, not in root's TMPDIR, which the user may not be able to enter.
base=$(mktemp -d /tmp/tarrio-user.XXXXXX)
cleanup() { rm -rf "$base"; }
trap cleanup EXIT
mkdir -m 0700 "$base/home" "$base/runtime" "$base/tmp"
chown -R "$uid:$gid" "$base"

export HOME="$base/home" XDG_RUNTIME_DIR="$base/runtime" TMPDIR="$base/tmp" USER="$user" LOGNAME="$user"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME

set +e
setpriv --reuid="$uid" --regid="$gid" --init-groups -- "$@"
status=$?
set -e
exit $status
