#!/bin/sh
# Configures and builds one preset (default: sandbox).
set -eu
cd "$(dirname "$0")/.."
preset="${1:-sandbox}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
