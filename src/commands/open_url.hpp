#pragma once

#include "util/result.hpp"

#include <string>

namespace nomari::commands {

// The texts a refused URL is rejected with; the page may show them.
inline constexpr char const* url_scheme_refused_text = "http, https, mailto 주소만 열 수 있습니다.";
inline constexpr char const* url_malformed_text = "주소의 형식이 올바르지 않습니다.";

// The checks open_url makes before the opener runs: succeeds for what it
// would pass on, fails with one of the texts above otherwise.
Result<void> check_openable_url(std::string const& url);

// Hands a web or mail address to the system's URL opener, as one argument
// and without a shell, and returns once that process has started. Only
// absolute http and https URLs with a host and mailto URLs are passed on:
// the opener would also open local files and launchers, and could read a
// leading "-" as an option of its own. A web URL's host must read the same
// to the browser as to libcurl (see web_url_authority.hpp). Anything else,
// control characters included, is refused with one of the texts above
// before the opener runs.
// Fails with the system's text when the opener cannot be started.
Result<void> open_url(std::string const& url);

}
