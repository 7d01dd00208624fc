#include "platform/memory_footprint.hpp"

#include <malloc.h>

namespace nomari::platform {

// Assets are decompressed into fresh buffers of up to several megabytes on
// worker threads. glibc raises its mmap threshold after such a buffer is
// freed, so later ones come from per-thread arenas and stay resident after
// use. A fixed threshold keeps large buffers mapped on their own and hands
// them back to the system as soon as a response is done.
void keep_large_buffers_off_the_heap()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

}
