// What the sign-in reads from the browser's redirect: the request target's
// authorisation code and the Accept-Language value that picks the page's
// language. Input: the target, then "\n" and the Accept-Language value.

#include "auth/oauth_done_page.hpp"
#include "auth/redirect_query.hpp"
#include "fuzz_check.hpp"
#include "util/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const newline = input.find('\n');
    auto const target = input.substr(0, newline);
    auto const accept_language = newline == std::string_view::npos ? std::string_view {} : input.substr(newline + 1);

    // The code is the decoded value when that is text, else the value as it
    // stood in the target; either way never longer than the target.
    auto const code = nomari::auth::code_from_request_target(target);
    FUZZ_CHECK(code.size() <= target.size());
    FUZZ_CHECK(nomari::is_valid_utf8(code) || target.find(code) != std::string_view::npos);
    if (target.find("code=") == std::string_view::npos)
        FUZZ_CHECK(code.empty());

    // One of four fixed pages: nothing the browser sent is echoed back.
    auto const language = nomari::auth::page_language(accept_language);
    FUZZ_CHECK(language == "ko" || language == "ja" || language == "zh" || language == "en");
    auto const page = nomari::auth::oauth_done_page(accept_language);
    FUZZ_CHECK(page == nomari::auth::oauth_done_page(language));
    FUZZ_CHECK(page.find("<script") == std::string::npos);
    return 0;
}
