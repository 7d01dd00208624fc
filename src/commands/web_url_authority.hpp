#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nomari::commands {

// The host of an http or https URL, read from `after_slashes`, the text
// after "scheme://", in the way a browser's URL parser (the WHATWG URL
// standard) and libcurl both read it. Nothing when they could read it
// differently, or a browser would find no host at all: a "\" before the
// query (a browser reads it as "/", libcurl as a character), userinfo
// ("@": the two split it at different "@"s, and it only serves to make a
// host look like another), an empty host, percent-escapes, an address in
// any form but dotted decimal or a bracketed IPv6 literal without zone, and
// characters that a browser's IDNA mapping turns into ASCII punctuation or
// letters, or drops. The host is returned as written.
std::optional<std::string> unambiguous_web_host(std::string_view after_slashes);

}
