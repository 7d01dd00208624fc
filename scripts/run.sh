#!/bin/bash
# Builds the program against the local sandbox service and runs it. With a
# display, sign in through your browser (the sandbox's consent page) and
# chat. Without one, a short scripted tour runs under Xvfb and leaves
# screenshots in the folder it names. Everything started here is stopped
# when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The program alone (its page built and embedded with it); the tests are
# built by scripts/test.sh.
scripts/build.sh sandbox nomari

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec node tests/e2e/tour.mjs --out artifacts/tour
fi

# The program's sandbox build talks to port 8787 only: another service there
# (a test run, say) would be answering in this one's place.
if curl -s -o /dev/null http://127.0.0.1:8787/; then
    echo "Port 8787 is in use (a test run?); run this again once it is free." >&2
    exit 1
fi
node tools/sandbox-service/server.js --port 8787 >/dev/null &
sandbox_pid=$!
trap 'kill "$sandbox_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    kill -0 "$sandbox_pid" 2>/dev/null || { echo "The sandbox service did not start." >&2; exit 1; }
    curl -s -o /dev/null http://127.0.0.1:8787/__sandbox/state && break
    sleep 0.1
done

echo "Sandbox service on http://127.0.0.1:8787 — sign in with the account the consent page offers."
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    build/sandbox/nomari
else
    dbus-run-session -- build/sandbox/nomari
fi
