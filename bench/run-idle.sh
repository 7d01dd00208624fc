#!/bin/sh
# Builds the product and the bare web view, then compares their CPU time and
# wake-ups while idle, visible and focused on a text field. Extra arguments go
# to the driver (--runs N, --window-ms M, --settle-ms S, --detail). Port 8787
# is shared with the end-to-end tests, so the run waits for their lock.
set -eu
cd "$(dirname "$0")/.."
build_dir="${NOMARI_BUILD_DIR:-build/sandbox}"

cmake -S . -B "$build_dir" -DNOMARI_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target nomari bare_webview -j2

NOMARI_BUILD_DIR="$build_dir" flock /tmp/nomari-e2e.lock node bench/idle/idle-bench.mjs "$@"
