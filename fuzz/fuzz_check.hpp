#pragma once

// What the harnesses assert about the code under test. A broken property
// aborts, which libFuzzer reports as a crash and keeps the input for.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace nomari::fuzz {

[[noreturn]] inline void property_broken(char const* what, char const* file, int line, std::string_view detail = {})
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    if (!detail.empty())
        std::fprintf(stderr, "  detail: %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}

// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define FUZZ_CHECK(condition)                                                \
    do {                                                                     \
        if (!(condition))                                                    \
            ::nomari::fuzz::property_broken(#condition, __FILE__, __LINE__); \
    } while (false)
#define FUZZ_CHECK_DETAIL(condition, detail)                                         \
    do {                                                                             \
        if (!(condition))                                                            \
            ::nomari::fuzz::property_broken(#condition, __FILE__, __LINE__, detail); \
    } while (false)
// NOLINTEND(cppcoreguidelines-macro-usage)
