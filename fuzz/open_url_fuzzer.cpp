// The filter in front of the system's URL opener, fed the page's `url`
// argument. Nothing is ever opened: the search path holds only an empty
// folder, so a URL that passes the filter fails at the start of the opener
// instead, which tells the two outcomes apart.
//
// What an accepted web URL must satisfy is read here as a browser reads it
// (the WHATWG URL standard: "\" counts as "/" in http and https), and the
// host found that way must be the host libcurl found.

#include "commands/open_url.hpp"
#include "fuzz_check.hpp"
#include "net/curl_handles.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// The host a browser would open for a URL that starts "http:" or "https:",
// after the scheme's colon: slashes and backslashes skipped, the authority
// up to the first "/", "\", "?" or "#", the user part up to its last "@"
// dropped, the port dropped.
std::string browser_host(std::string_view after_colon)
{
    auto const start = after_colon.find_first_not_of("/\\");
    if (start == std::string_view::npos)
        return {};
    auto authority = after_colon.substr(start);
    authority = authority.substr(0, authority.find_first_of("/\\?#"));
    if (auto const at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.starts_with('['))
        return std::string(authority.substr(0, authority.find(']') + 1));
    return std::string(authority.substr(0, authority.find(':')));
}

// Only a plain DNS name is compared letter for letter: percent-escapes, IDN
// and numeric IPv4 forms are rewritten by both readers in their own ways.
bool is_plain_name(std::string_view host)
{
    auto const last_label = host.substr(host.rfind('.') + 1);
    if (host.empty() || (!last_label.empty() && std::isdigit(static_cast<unsigned char>(last_label.front())) != 0))
        return false;
    return std::all_of(host.begin(), host.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.'; });
}

std::string curl_host(std::string const& url)
{
    nomari::net::CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK)
        return {};
    return nomari::net::url_part(parsed.get(), CURLUPART_HOST).value_or("");
}

void check_accepted(std::string const& url)
{
    FUZZ_CHECK(!url.empty() && url.front() != '-');
    FUZZ_CHECK(std::none_of(url.begin(), url.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    }));
    auto const colon = url.find(':');
    FUZZ_CHECK(colon != std::string::npos);
    auto const scheme = lower(std::string_view(url).substr(0, colon));
    FUZZ_CHECK_DETAIL(scheme == "http" || scheme == "https" || scheme == "mailto", scheme);
    if (scheme == "mailto")
        return;

    auto const seen_by_browser = browser_host(std::string_view(url).substr(colon + 1));
    FUZZ_CHECK_DETAIL(!seen_by_browser.empty(), url);
    if (is_plain_name(seen_by_browser))
        FUZZ_CHECK_DETAIL(lower(curl_host(url)) == lower(seen_by_browser), curl_host(url) + " / " + seen_by_browser);
}

// An empty folder, made for the run and removed at its end.
class EmptyFolder {
public:
    EmptyFolder()
        : m_path((fs::temp_directory_path() / "nomari-fuzz-no-opener-XXXXXX").string())
    {
        if (!mkdtemp(m_path.data()))
            std::abort();
    }
    ~EmptyFolder()
    {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    EmptyFolder(EmptyFolder const&) = delete;
    EmptyFolder& operator=(EmptyFolder const&) = delete;
    std::string const& path() const { return m_path; }

private:
    std::string m_path;
};

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The empty folder as the whole search path: the opener is never found.
    static EmptyFolder const search_path;
    if (setenv("PATH", search_path.path().c_str(), 1) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const url(reinterpret_cast<char const*>(data), size);
    auto const opened = nomari::commands::open_url(url);
    FUZZ_CHECK_DETAIL(!opened.ok(), "a program was started for " + url);
    auto const& text = opened.error().text;
    bool const refused = text == nomari::commands::url_malformed_text
        || text == nomari::commands::url_scheme_refused_text;
    if (!refused)
        check_accepted(url);
    return 0;
}
