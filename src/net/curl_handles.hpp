#pragma once

#include "util/c_handle.hpp"

#include <curl/curl.h>

namespace nomari::net {

// Owners for libcurl's handles, so that every return path frees them.
using CurlEasyHandle = util::CHandle<CURL, curl_easy_cleanup>;
using CurlHeaderList = util::CHandle<curl_slist, curl_slist_free_all>;
using CurlUrl = util::CHandle<CURLU, curl_url_cleanup>;
// A string that libcurl allocated (URL parts, escaped text).
using CurlString = util::CHandle<char, curl_free>;

}
