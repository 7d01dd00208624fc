#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace nomari::bench {

using Seconds = std::chrono::duration<double>;

// Wall-clock time of one call.
Seconds time_once(std::function<void()> const& work);

// The middle value; the machine is shared, so a median is steadier than a mean.
Seconds median(std::vector<Seconds> samples);

}
