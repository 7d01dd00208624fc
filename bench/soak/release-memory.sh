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
#
# It calls WTF::MemoryPressureHandler::releaseMemory(Critical, Synchronous),
# which WebKitGTK's JavaScriptCore library exports.
set -eu
pid="$1"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
anonymous="shell grep '^Anonymous' /proc/$pid/smaps_rollup"
release="call (void)'_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE'(\$handler"
cat >"$script" <<GDB
set pagination off
set confirm off
thread 1
shell echo before
$anonymous
set \$handler = (void*)'_ZN3WTF21MemoryPressureHandler9singletonEv'()
$release, 0, 1)
shell echo after the non-critical release
$anonymous
$release, 1, 1)
shell echo after the critical release
$anonymous
detach
quit
GDB
gdb -q -batch -p "$pid" -x "$script" 2>&1 | grep -E '^(before|after|Anonymous)'
