#!/bin/sh
# Builds the asset-serving benchmark and runs it. An optional argument is the
# number of rounds (21 by default).
set -eu
cd "$(dirname "$0")/.."
build_dir="${NOMARI_BUILD_DIR:-build/sandbox}"

cmake -S . -B "$build_dir" -DNOMARI_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target asset_serving_bench -j2

"$build_dir/bench/assets/asset_serving_bench" "$@"
