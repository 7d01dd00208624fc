#pragma once

#include "util/c_handle.hpp"

#include <curl/curl.h>

#include <optional>
#include <string>

namespace nomari::net {

// Owners for libcurl's handles, so that every return path frees them.
using CurlEasyHandle = util::CHandle<CURL, curl_easy_cleanup>;
using CurlHeaderList = util::CHandle<curl_slist, curl_slist_free_all>;
using CurlUrl = util::CHandle<CURLU, curl_url_cleanup>;
// A string that libcurl allocated (URL parts, escaped text).
using CurlString = util::CHandle<char, curl_free>;

// One part of a parsed URL, or nothing when the URL has no such part.
inline std::optional<std::string> url_part(CURLU* url, CURLUPart which)
{
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || !raw)
        return std::nullopt;
    CurlString owned(raw);
    return std::string(owned.get());
}

}
