#!/bin/sh
# Builds the product, then streams 1,000 replies into one conversation,
# sampling the web process's memory. Extra arguments go to the driver
# (--replies N, --every K, --reply-bytes B, --settle-ms M, --off-screen,
# --log-gc, --env NAME=VALUE, --at-end COMMAND).
# Port 8787 is shared with the end-to-end tests, so the run waits for their
# lock.
set -eu
cd "$(dirname "$0")/.."
build_dir="${NOMARI_BUILD_DIR:-build/sandbox}"

cmake -S . -B "$build_dir" -DNOMARI_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target nomari -j2

NOMARI_BUILD_DIR="$build_dir" flock /tmp/nomari-e2e.lock node bench/soak/soak-bench.mjs "$@"
