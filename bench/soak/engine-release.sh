# shellcheck shell=sh
# Sourced by the soak's gdb tools: engine_release_steps PID prints the gdb
# commands that have the web process release memory as under memory
# pressure, non-critical and then critical
# (WTF::MemoryPressureHandler::releaseMemory(Critical, Synchronous), which
# WebKitGTK's JavaScriptCore library exports), each followed by the
# process's anonymous memory.
engine_release_steps() {
  anonymous="shell grep '^Anonymous' /proc/$1/smaps_rollup"
  release="call (void)'_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE'(\$handler"
  cat <<GDB
set \$handler = (void*)'_ZN3WTF21MemoryPressureHandler9singletonEv'()
$release, 0, 1)
shell echo after the non-critical release
$anonymous
$release, 1, 1)
shell echo after the critical release
$anonymous
GDB
}
