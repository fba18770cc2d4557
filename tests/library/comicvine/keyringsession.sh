#!/bin/sh
# Runs a test inside a private D-Bus session with an unlocked GNOME keyring of its own, so the
# system credential store can be tried for real. Without those programs the test runs alone
# and skips what needs the store.
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    exec "$@"
fi
exec dbus-run-session -- sh -c '
    if printf "%s" zimbrel-test | gnome-keyring-daemon --daemonize --login >/dev/null 2>&1 &&
       gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1; then
        export ZIMBREL_KEYRING_READY=1
    fi
    exec "$@"' sh "$@"
