#!/usr/bin/env bash
# Runs one test process with its own home, config, data, cache, runtime and temporary
# folders, so no test sees another's settings or the user's. With "--xvfb" first, the
# test gets a virtual X server of its own (Mesa's software GL draws there).
set -uo pipefail
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then
    xvfb=1
    shift
fi
# The folders live in memory where there is room for them: what a test waits for must not
# depend on how fast a busy disk syncs the libraries and settings it writes.
base="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ] \
    && [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge 2097152 ] 2>/dev/null; then
    base=/dev/shm
fi
# Short: local socket paths below it must stay within the 107 bytes a socket address holds.
root="$(mktemp -d "$base/zimbrel.XXXXXX")"
# A folder on the disk too, for tests that need a second file system beside their own.
disk=""
if [ "$base" = /dev/shm ]; then
    disk="$(mktemp -d "${TMPDIR:-/tmp}/zimbrel-disk.XXXXXX")"
    export ZIMBREL_TEST_DISK_DIR="$disk"
fi
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/tmp" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
xpid=""
cleanup() {
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$root"
    [ -n "$disk" ] && rm -rf "$disk"
}
trap cleanup EXIT
if [ "$xvfb" = 1 ]; then
    # -displayfd picks a free display and tells us which, so parallel tests never collide.
    # The number is read from a pipe as the server writes it, once it is ready for clients
    # (on a loaded machine that takes seconds); a server that ends first closes the pipe.
    mkfifo "$root/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -nolisten unix -noreset \
        > "$root/xvfb.log" 2>&1 3> "$root/display" &
    xpid=$!
    display=""
    read -r -t 120 display < "$root/display" || true
    display="$(printf '%s' "$display" | tr -d '[:space:]')"
    if [ -z "$display" ]; then
        echo "testenv: Xvfb did not start" >&2
        cat "$root/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=":$display"
    export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
fi
"$@"
