#include "service/http_client.hpp"

#include "net/curl_handles.hpp"

#include <string_view>

namespace nomari::service {

using net::CurlEasyHandle;
using net::CurlHeaderList;

namespace {

size_t append_to_body(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

Error describe_failure(CURLcode code, char const* error_buffer)
{
    // The buffer holds curl's detailed text ("Operation timed out after 60000
    // milliseconds with 0 bytes received"); the short one is the fallback.
    if (error_buffer[0] != '\0')
        return Error { error_buffer };
    return Error { curl_easy_strerror(code) };
}

// A line break in a header value would let the value add header lines of
// its own to the request.
bool is_safe_header_value(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Result<CurlHeaderList> build_header_list(JsonRequest const& request)
{
    CurlHeaderList headers;
    auto append = [&](std::string const& line) -> bool {
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr)
            return false;
        // The old list is the start of the extended one: hand it over
        // without freeing it.
        (void)headers.release();
        headers.reset(extended);
        return true;
    };
    if (request.bearer_token) {
        if (!is_safe_header_value(*request.bearer_token))
            return Error { "invalid HTTP header value in the Authorization header" };
        if (!append("Authorization: Bearer " + *request.bearer_token))
            return Error { curl_easy_strerror(CURLE_OUT_OF_MEMORY) };
    }
    if (request.body && !append("Content-Type: application/json"))
        return Error { curl_easy_strerror(CURLE_OUT_OF_MEMORY) };
    return headers;
}

}

Result<nlohmann::json> send_json_request(JsonRequest const& request, RequestOptions const& options)
{
    CurlEasyHandle curl(curl_easy_init());
    if (!curl)
        return Error { "failed to create the HTTP client" };
    TRY_ASSIGN(CurlHeaderList headers, build_header_list(request));

    char error_buffer[CURL_ERROR_SIZE] = {};
    std::string reply_body;
    // Strings that fail UTF-8 are written with replacement characters rather
    // than aborting the request with an exception.
    std::string request_body = request.body
        ? request.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        : std::string();

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    // Time limits through signals would be process-wide; we run on many threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limits.whole_request.count()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_to_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply_body);
    if (!options.test_ca_file.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.test_ca_file.c_str());
    if (request.method == HttpMethod::Post) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request_body.c_str());
    }

    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK)
        return describe_failure(code, error_buffer);

    try {
        return nlohmann::json::parse(reply_body);
    } catch (nlohmann::json::exception const& error) {
        // Syntax errors, and numbers too large for a double (out_of_range).
        return Error { std::string("error decoding response body: ") + error.what() };
    }
}

}
