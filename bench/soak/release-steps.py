# gdb script: has a running web process release memory as under critical
# memory pressure (WTF::MemoryPressureHandler::releaseMemory, as
# release-memory.sh), stopping after each call the engine's release function
# makes, returning the allocator's free pages there, and printing what each
# call gave back, in the order they ran. WebKit exports none of the
# release's pieces, so each is named by the address of its call: the
# machine code of WebCore::releaseMemory in Debian 12's WebKitGTK 2.50.6
# (libwebkitgtk-6.0.so.4.13.9, file offsets 0x2bea4d0 to 0x2beacc3, reached
# from the low-memory handler), as objdump lists it; which call is which
# piece of the source is read from there, by the order of WebKit's
# MemoryRelease.cpp (releaseCriticalMemory, then releaseNoncriticalMemory):
#   0x2bea7bd  deleteAllCode, and 0x2bea850 the synchronous collection after it
#   0x2bea912  FontCache::releaseNoncriticalMemoryInAllFontCaches
#   0x2bea91f  GlyphDisplayListCache::clear
#   0x2beaac1  LayoutIntegration::LineLayout::releaseCaches
#   0x2beaace  Layout::TextBreakingPositionCache::clear
#   0x2beab0a  the layout context's detached renderers deleted at once
#
#   gdb -q -batch -p PID -x bench/soak/release-steps.py
import subprocess

import gdb

LIBRARY_NAME = 'libwebkitgtk-6.0.so.4.13.9'
RELEASE_FUNCTION = (0x2bea4d0, 0x2beacc3)
# Calls to these are the allocator's own and the stack guard's.
NOT_PIECES = ('fastMalloc', 'fastFree', 'StringImpl::destroy', '__stack_chk', 'assert_fail')

pid = gdb.selected_inferior().pid


def anonymous_kb():
    with open(f'/proc/{pid}/smaps_rollup') as rollup:
        for line in rollup:
            if line.startswith('Anonymous:'):
                return int(line.split()[1])
    return 0


def calls_in_release_function(library):
    """(call site, callee, return address) of each call the release function makes."""
    listing = subprocess.run(
        ['objdump', '-d', '-C', '--no-show-raw-insn', f'--start-address={RELEASE_FUNCTION[0]:#x}',
         f'--stop-address={RELEASE_FUNCTION[1]:#x}', library],
        check=True, capture_output=True, text=True).stdout
    instructions = [line.split(':', 1) for line in listing.splitlines() if line.startswith(' ') and ':' in line]
    calls = []
    for (address, text), (following, _) in zip(instructions, instructions[1:]):
        text = text.strip()
        if text.startswith('call') and not any(name in text for name in NOT_PIECES):
            calls.append((int(address, 16), text.split()[1], int(following, 16)))
    return calls


def library_mapping():
    """The library's path and the address it is loaded at in the web process."""
    with open(f'/proc/{pid}/maps') as maps:
        for line in maps:
            fields = line.split()
            if fields[-1].endswith('/' + LIBRARY_NAME) and fields[2] == '00000000':
                return fields[-1], int(fields[0].split('-')[0], 16)
    raise RuntimeError(f'{LIBRARY_NAME} is not mapped')


last = anonymous_kb()
# Freed memory goes back to the allocator, which returns it to the system
# later: each stop returns it at once, so that each call shows what it freed.
RETURN_FREE_PAGES = "call (void)'_ZN3WTF27releaseFastMallocFreeMemoryEv'()"
stopped_at = []


class AfterCall(gdb.Breakpoint):
    def __init__(self, base, site, callee, back):
        super().__init__(f'*{base + back:#x}', internal=True)
        self.site = site
        self.callee = callee

    def stop(self):
        stopped_at.append(self)
        return True


def report(breakpoint):
    global last
    gdb.execute(RETURN_FREE_PAGES, to_string=True)
    now = anonymous_kb()
    if now != last:
        print(f'call at {breakpoint.site:#x} to {breakpoint.callee}: {now - last:+d} kB (now {now} kB)')
    last = now


gdb.execute('set pagination off')
gdb.execute('set confirm off')
gdb.execute('thread 1')
library, base = library_mapping()
for site, callee, back in calls_in_release_function(f'/proc/{pid}/root{library}'):
    AfterCall(base, site, callee, back)
print(f'before: {last} kB')
handler = int(gdb.parse_and_eval("(void*)'_ZN3WTF21MemoryPressureHandler9singletonEv'()"))
try:
    gdb.execute(f"call (void)'_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE'({handler}, 1, 1)")
except gdb.error:
    pass
# Each stop at a breakpoint leaves the call; continuing runs it on to the
# next, and the last continue ends where the call returns to gdb.
while stopped_at:
    report(stopped_at.pop())
    try:
        gdb.execute('continue', to_string=True)
    except gdb.error as error:
        print(f'continue: {error}')
        break
gdb.execute(RETURN_FREE_PAGES, to_string=True)
print(f'after the release: {anonymous_kb()} kB')
gdb.execute('detach')
