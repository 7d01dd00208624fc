#pragma once

#include <cstdint>
#include <span>

namespace nomari::platform {

// Makes large, short-lived buffers go back to the system when freed.
void keep_large_buffers_off_the_heap();

// Lets the system take back the pages wholly inside `bytes` from this
// process. Only for read-only data mapped from the executable file, which is
// read back from the file on the next access; anonymous memory would come
// back zeroed.
void release_mapped_read_only_pages(std::span<std::uint8_t const> bytes);

}
