/*
 * Pulls the `code` parameter out of a request target by slicing string views, and decodes only the
 * value it picks.
 */
#include "auth/redirect_query.hpp"

#include "util/percent_encoding.hpp"
#include "util/utf8.hpp"

namespace nomari::auth {

namespace {

std::string_view query_of(std::string_view target)
{
    auto start = target.find('?');
    if (start == std::string_view::npos)
        return {};
    auto query = target.substr(start + 1);
    // A second "?" ends the query: "/cb?code=a?b&x=1" gives the query "code=a".
    return query.substr(0, query.find('?'));
}

}

std::string code_from_request_target(std::string_view target)
{
    auto query = query_of(target);
    for (;;) {
        auto end = query.find('&');
        auto piece = query.substr(0, end);
        auto equals = piece.find('=');
        if (equals != std::string_view::npos && piece.substr(0, equals) == "code") {
            auto raw_value = piece.substr(equals + 1);
            auto decoded = percent_decode(raw_value);
            // Decoding that yields bytes which are not UTF-8 keeps the raw text, so "%FF" comes
            // back as "%FF".
            return is_valid_utf8(decoded) ? decoded : std::string(raw_value);
        }
        if (end == std::string_view::npos)
            return {};
        query.remove_prefix(end + 1);
    }
}

}
