#!/bin/sh
# Asks a running web process to give back what it can, as it would under
# memory pressure, and prints its anonymous memory before, after the
# non-critical release (the engine's caches) and after the critical one
# (also a full synchronous collection and the JIT's code). What the second
# release takes back was memory the engine could have freed all along; what
# stays is what the page keeps. Runs gdb on the process, which stops while
# it runs; call it between two samples of bench/soak/soak-bench.mjs, whose
# output names the process ("web process PID").
#
#   bench/soak/release-memory.sh PID
set -eu
pid="$1"
# shellcheck source=bench/soak/engine-release.sh
. "$(dirname "$0")/engine-release.sh"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
cat >"$script" <<GDB
set pagination off
set confirm off
thread 1
shell echo before
shell grep '^Anonymous' /proc/$pid/smaps_rollup
$(engine_release_steps "$pid")
detach
quit
GDB
gdb -q -batch -p "$pid" -x "$script" 2>&1 | grep -E '^(before|after|Anonymous)'
