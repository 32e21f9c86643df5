#!/bin/sh
# Runs a command in a D-Bus session of its own whose Secret Service is
# gnome-keyring's, with an unlocked keyring in a scratch folder: the tests'
# keys never reach the user's own keyring, and no prompt waits for a person.
#   tests/support/with_secret_service.sh build/tests/gui/secret_store_test
exec dbus-run-session -- sh -c '
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/velnarod-keyring.XXXXXX") || exit 1
    export XDG_DATA_HOME="$scratch" XDG_RUNTIME_DIR="$scratch"
    # A password on standard input creates and unlocks the login keyring,
    # which the default collection names (an empty one creates nothing).
    printf "scratch" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    "$@"
    status=$?
    rm -rf "$scratch"
    exit $status
' with_secret_service "$@"
