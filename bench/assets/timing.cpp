/*
 * Times one call on the steady clock, and reduces a list of such timings to its middle value by
 * sorting a copy, so the caller's samples keep their order.
 */
#include "timing.hpp"

#include <algorithm>

namespace nomari::bench {

Seconds time_once(std::function<void()> const& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::steady_clock::now() - start;
}

Seconds median(std::vector<Seconds> samples)
{
    if (samples.empty())
        return Seconds {};
    std::sort(samples.begin(), samples.end());
    auto const middle = samples.size() / 2;
    if (samples.size() % 2 == 1)
        return samples[middle];
    return (samples[middle - 1] + samples[middle]) / 2;
}

}
