#!/bin/sh
# Runs one Windows test program under wine for ctest: wine_run.sh WINE PROGRAM [ARGS...]
# Now and then, on a loaded machine, wine ends a program before it has run at
# all: at once, with an error status and not a line printed (WINEDEBUG=-all
# keeps wine's own reason quiet). Every test program prints as it starts, so
# such a start is tried once more, and says so; a program that ran and failed
# is never run again.
out=$(mktemp "${TMPDIR:-/tmp}/velnarod-wine-run.XXXXXX") || exit 1
"$@" >"$out" 2>&1
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
    echo "wine ended $2 with status $status before it printed anything; starting it once more" >&2
    "$@" >"$out" 2>&1
    status=$?
fi
cat "$out"
rm -f "$out"
exit "$status"
