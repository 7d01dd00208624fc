/*
 * Tests release_mapped_read_only_pages on a private read-only mapping of a temporary file, and
 * measures what stays resident through this process's Rss for that mapping in /proc/self/smaps.
 * Each case first reads the pages so they are resident, then releases a span and checks the
 * resident size. The first case also checks that the bytes still read back as written.
 */
#include "platform/memory_footprint.hpp"

#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

namespace {

// Read at run time because the page size differs between systems; every size and expected kilobyte
// count below is a multiple of it.
std::size_t const page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// A read-only private mapping of a file, as the executable's constant data is.
class ReadOnlyFileMapping {
public:
    ReadOnlyFileMapping(std::filesystem::path const& path, std::size_t size)
        : m_size(size)
    {
        // If opening or mapping fails, m_bytes stays null and bytes() is empty, which the tests'
        // size assertions catch.
        int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        // The descriptor can be closed at once, because the mapping keeps its own reference to the
        // file.
        close(fd);
        if (address != MAP_FAILED)
            m_bytes = static_cast<std::uint8_t const*>(address);
    }
    ~ReadOnlyFileMapping()
    {
        if (m_bytes)
            munmap(const_cast<std::uint8_t*>(m_bytes), m_size);
    }
    ReadOnlyFileMapping(ReadOnlyFileMapping const&) = delete;
    ReadOnlyFileMapping& operator=(ReadOnlyFileMapping const&) = delete;

    std::span<std::uint8_t const> bytes() const { return { m_bytes, m_bytes ? m_size : 0 }; }

private:
    std::size_t m_size;
    std::uint8_t const* m_bytes = nullptr;
};

// This process's resident kilobytes of the mapping that starts at `address`.
long resident_kilobytes(void const* address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool in_mapping = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        // Each mapping in smaps begins with a header "start-end perms …" in hex, and lines such as
        // Rss belong to the last header seen; only a header whose start equals `address` selects
        // the mapping.
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            in_mapping = start == reinterpret_cast<std::uintptr_t>(address);
            continue;
        }
        // A line such as "Rss:      256 kB" gives 256, because stol skips the spaces and stops at
        // " kB".
        if (in_mapping && line.starts_with("Rss:"))
            return std::stol(line.substr(4));
    }
    return -1;
}

std::string patterned_text(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return text;
}

}

TEST(MappedPages, ReleasedPagesLeaveTheProcessAndReadBackUnchanged)
{
    nomari::test::TempDir folder;
    std::size_t const size = 64 * page_size;
    std::string const text = patterned_text(size);
    ReadOnlyFileMapping mapping(folder.write_file("constant-data", text), size);
    auto const bytes = mapping.bytes();
    ASSERT_EQ(bytes.size(), size);

    // Comparing the whole text also reads every page, making all 64 resident before they are
    // measured.
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()), text);
    long const kilobytes_per_page = static_cast<long>(page_size / 1024);
    EXPECT_EQ(resident_kilobytes(bytes.data()), 64 * kilobytes_per_page);

    // A span that starts and ends inside pages keeps those two pages.
    nomari::platform::release_mapped_read_only_pages(bytes.subspan(100, size - 200));
    // The span covers bytes 100 to size - 100, so the first and last pages are only partly inside
    // and stay; with 4 KiB pages the 62 whole pages between go, leaving 8 kB.
    EXPECT_EQ(resident_kilobytes(bytes.data()), 2 * kilobytes_per_page);

    // The released pages fault back in from the file, so the text still matches.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

TEST(MappedPages, ASpanWithinOnePageReleasesNothing)
{
    nomari::test::TempDir folder;
    std::size_t const size = 2 * page_size;
    ReadOnlyFileMapping mapping(folder.write_file("constant-data", patterned_text(size)), size);
    auto const bytes = mapping.bytes();
    ASSERT_EQ(bytes.size(), size);
    // The volatile sink keeps the one read per page from being optimised away, so both pages are
    // resident.
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < size; i += page_size)
        sink = sink + bytes[i];

    // Half a page to one and a half pages touches both pages but covers neither whole, so nothing
    // is released.
    nomari::platform::release_mapped_read_only_pages(bytes.subspan(page_size / 2, page_size));
    EXPECT_EQ(resident_kilobytes(bytes.data()), static_cast<long>(size / 1024));
}
