#include "platform/memory_footprint.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace nomari::platform {

void release_mapped_read_only_pages(std::span<std::uint8_t const> bytes)
{
    auto const page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto const start = reinterpret_cast<std::uintptr_t>(bytes.data());
    auto const first_page = (start + page_size - 1) & ~(page_size - 1);
    auto const end_page = (start + bytes.size()) & ~(page_size - 1);
    if (end_page <= first_page)
        return;
    // The pages are only advised on, never written through this pointer.
    auto* const page = const_cast<std::uint8_t*>(bytes.data()) + (first_page - start);
    // Advice only: when the system declines, the pages simply stay resident.
    (void)madvise(page, end_page - first_page, MADV_DONTNEED);
}

}
