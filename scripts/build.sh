#!/bin/sh
# Configures and builds one preset (default: sandbox): every target, or only
# the targets named after the preset (`scripts/build.sh sandbox nomari`).
set -eu
cd "$(dirname "$0")/.."
preset="${1:-sandbox}"
[ "$#" -gt 0 ] && shift
cmake --preset "$preset" >/dev/null
if [ "$#" -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@"
else
    cmake --build --preset "$preset"
fi
