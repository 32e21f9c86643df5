#!/usr/bin/env bash
# Runs a command while one fake chat-completion server listens on 127.0.0.1,
# with VELNAROD_FAKE_OPENAI_URL telling the command where. Meant for test
# programs that cannot start the server themselves, such as the Windows build
# of the tests under wine (wine hands the variable on to the Windows process):
#   tests/support/with_fake_openai_server.sh wine build-win/tests/core_tests.exe
set -euo pipefail

coproc SERVER { exec /usr/bin/python3 "$(dirname "$0")/fake_openai_server.py"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
export VELNAROD_FAKE_OPENAI_URL="http://127.0.0.1:$port"

status=0
"$@" || status=$?

# Closing its input ends the server.
eval "exec ${SERVER[1]}>&-"
wait "$server_pid" || true
exit "$status"
