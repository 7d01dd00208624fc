#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nomari::update {

// A Semantic Versioning 2.0.0 version. Ordering follows the standard's
// precedence rules, with one addition: build metadata is compared as the last
// tie-break, so two versions that differ only in build metadata are not equal.
struct SemanticVersion {
    std::uint64_t major { 0 };
    std::uint64_t minor { 0 };
    std::uint64_t patch { 0 };
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // Strict parsing: three numeric parts without leading zeros, then the
    // optional "-pre.release" and "+build" parts.
    static Result<SemanticVersion> parse(std::string_view text);

    std::string to_string() const;
};

// Negative, zero or positive, like a three-way comparison.
int compare(SemanticVersion const& a, SemanticVersion const& b);

inline bool operator<(SemanticVersion const& a, SemanticVersion const& b)
{
    return compare(a, b) < 0;
}
inline bool operator==(SemanticVersion const& a, SemanticVersion const& b)
{
    return compare(a, b) == 0;
}

}
