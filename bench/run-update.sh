#!/bin/sh
# Builds the update benchmark and runs it. An optional argument is the
# number of rounds (5 by default). Needs tar, gzip and minisign on PATH and
# about 500 MB free in the temporary folder.
set -eu
cd "$(dirname "$0")/.."
build_dir="${NOMARI_BUILD_DIR:-build/sandbox}"

cmake -S . -B "$build_dir" -DNOMARI_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target update_install_bench -j2

"$build_dir/bench/update/update_install_bench" "$@"
