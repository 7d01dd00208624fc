#!/bin/sh
# Takes the pieces of the engine's memory release one at a time on a running
# web process and prints its anonymous memory after each, the allocator's
# free pages returned each time: a full synchronous collection; all compiled
# code deleted and collected; the text layout's cache of line-breaking
# positions (TextBreakingPositionCache) cleared; then the engine's own
# non-critical and critical releases for what is left (release-memory.sh).
# Before that it prints the size of that cache. Runs gdb on the process,
# which stops while it runs; call it between two samples of
# bench/soak/soak-bench.mjs (its --at-end runs a command with the PID).
#
#   bench/soak/release-pieces.sh PID
#
# Only for Debian 12's WebKitGTK 2.50.6 (libwebkitgtk-6.0.so.4.13.9): the
# offsets below were read from its machine code. JavaScriptCore's exports
# lead to the page's VM: the VM inspector (a pointer stored right after
# VMInspector::m_recentVM) lists the process's VMs, the page's first; a VM's
# API lock is a JSLock* at 0x70 and its heap is at 0xc0 (VMInspector::gc;
# JSC_logGC names heaps by that address). WebKit exports none of the cache's
# code: in the library, 0x2a295b0 returns the cache (a hash table pointer,
# then the content size it counts) and 0x2a298c0 clears it, the two calls
# the release makes at 0x2beaac6 and 0x2beaace.
set -eu
pid="$1"
# shellcheck source=bench/soak/engine-release.sh
. "$(dirname "$0")/engine-release.sh"
# RELEASE_PIECES_ALL_HEAPS=1 also dumps every libpas heap (long).
all_heaps="${RELEASE_PIECES_ALL_HEAPS:-0}"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
base="$(awk '$NF ~ /libwebkitgtk-6\.0\.so\.4\.13\.9$/ && $3 == "00000000" { print "0x" substr($1, 1, index($1, "-") - 1); exit }' "/proc/$pid/maps")"
anonymous="shell grep '^Anonymous' /proc/$pid/smaps_rollup"
free_pages="call (void)'_ZN3WTF27releaseFastMallocFreeMemoryEv'()"
lock="call (void)'_ZN3JSC6JSLock4lockEv'(\$lock)"
unlock="call (void)'_ZN3JSC6JSLock6unlockEv'(\$lock)"
collect="call (void)((void(*)(void*, int, void*))'_ZN3JSC4Heap10collectNowENS_15SynchronousnessENS_9GCRequestE')(\$heap, 1, \$request)"
cat >"$script" <<GDB
set pagination off
set confirm off
thread 1
set \$inspector = *(char**)((char*)&'_ZN3JSC11VMInspector10m_recentVME' + 8)
set \$vm = *(char**)(\$inspector + 8)
set \$lock = *(void**)(\$vm + 0x70)
set \$heap = \$vm + 0xc0
set \$request = (unsigned char*)malloc(16)
set *(unsigned long*)\$request = 0x0101
set *(unsigned long*)(\$request + 8) = 0
set \$cache = ((char*(*)())($base + 0x2a295b0))()
set \$table = *(char**)\$cache
printf "line-breaking cache: %u entries in %u slots, content size %lu\\n", \$table ? *(unsigned*)(\$table - 12) : 0, \$table ? *(unsigned*)(\$table - 4) : 0, *(unsigned long*)(\$cache + 8)
shell echo before
$anonymous
$lock
$collect
$unlock
$free_pages
shell echo after a full synchronous collection
$anonymous
$lock
call (void)'_ZN3JSC2VM13deleteAllCodeENS_19DeleteAllCodeEffortE'(\$vm, 0)
$collect
$unlock
$free_pages
shell echo after deleting all code and collecting
$anonymous
call (void)((void(*)(char*))($base + 0x2a298c0))(\$cache)
$free_pages
shell echo after clearing the line-breaking cache
$anonymous
$(engine_release_steps "$pid")
printf "JavaScript heap: %lu kB live, %lu kB capacity\\n", ((unsigned long(*)(void*))'_ZN3JSC4Heap4sizeEv')(\$heap) / 1024, ((unsigned long(*)(void*))'_ZN3JSC4Heap8capacityEv')(\$heap) / 1024
set scheduler-locking on
set \$status = (int)memfd_create("pas-status", 0)
set \$stream = (char*)malloc(16)
call (void)pas_fd_stream_construct(\$stream, \$status)
if *(unsigned char*)&pas_heap_lock == 0
  set *(unsigned char*)&pas_heap_lock = 1
  call (void)pas_status_reporter_dump_all_heaps_non_utility_summaries(\$stream)
  call (void)pas_status_reporter_dump_total_fragmentation(\$stream)
  if $all_heaps
    call (void)pas_status_reporter_dump_all_heaps(\$stream)
  end
  set *(unsigned char*)&pas_heap_lock = 0
end
eval "shell sed 's/^/pas: /' /proc/$pid/fd/%d", \$status
call (int)close(\$status)
call (void)free(\$stream)
set scheduler-locking off
call (void)free(\$request)
detach
quit
GDB
gdb -q -batch -p "$pid" -x "$script" 2>&1 | grep -E '^(before|after|Anonymous|line-breaking|JavaScript heap|pas: )|rror'
