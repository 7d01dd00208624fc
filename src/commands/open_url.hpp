#pragma once

#include "util/result.hpp"

#include <string>

namespace nomari::commands {

// Hands the text, unchecked and as one argument, to the system's URL opener
// and returns once that process has started. Fails with the system's text
// when it cannot be started.
Result<void> open_url(std::string const& url);

}
