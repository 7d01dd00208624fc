#include "auth/loopback_request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nomari::auth {
namespace {

using Progress = LoopbackRequestReader::Progress;

std::string const chunked_get = "GET /?code=c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";

struct Case {
    char const* name;
    std::string bytes;
    // The target read, or nothing when the request is refused or incomplete.
    std::optional<std::string> target;
};

Case const cases[] = {
    { "a browser's redirect", "GET /?code=4%2Fabc HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Language: ko\r\n\r\n",
        "/?code=4%2Fabc" },
    { "HTTP/1.0 without a host", "GET /?code=x HTTP/1.0\r\n\r\n", "/?code=x" },
    // A body is refused whole, before the parser reads any of it.
    { "a small chunked body with a trailer", chunked_get + "1\r\nx\r\n0\r\nX-T: t\r\n\r\n", std::nullopt },
    { "a chunked body's header alone", chunked_get, std::nullopt },
    { "a small body with its length", "GET /?code=c HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", std::nullopt },
    { "an empty body with its length", "GET /?code=c HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "/?code=c" },
    { "a header without its end", "GET /?code=x HTTP/1.1\r\nHost: h\r\n", std::nullopt },
    { "not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", std::nullopt },
    { "a 70,000-byte trailer field", chunked_get + "1\r\nx\r\n0\r\nX-T: " + std::string(70'000, 't') + "\r\n\r\n",
        std::nullopt },
    { "a chunk-size line past the limit", chunked_get + std::string(loopback_request_limit, '0'), std::nullopt },
    { "a header past its limit", "GET / HTTP/1.1\r\nCookie: " + std::string(loopback_header_limit, 'c') + "\r\n\r\n",
        std::nullopt },
    { "a body past the limit",
        "POST /?code=x HTTP/1.1\r\nContent-Length: " + std::to_string(loopback_request_limit) + "\r\n\r\n"
            + std::string(loopback_request_limit, 'b'),
        std::nullopt },
};

TEST(LoopbackRequest, ReadsARedirectAndRefusesWhatIsNotOneWithoutThrowing)
{
    for (auto const& c : cases) {
        std::optional<LoopbackRequest> request;
        ASSERT_NO_THROW(request = parse_loopback_request(c.bytes)) << c.name;
        ASSERT_EQ(request.has_value(), c.target.has_value()) << c.name;
        if (request) {
            EXPECT_EQ(request->target, *c.target) << c.name;
        }
    }
    auto const redirect = parse_loopback_request(cases[0].bytes);
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->accept_language, "ko");
    EXPECT_EQ(redirect->http_version, 11u);
    EXPECT_EQ(parse_loopback_request(cases[1].bytes)->http_version, 10u);
}

// A connection may deliver a request a byte at a time; the result must be
// the one the whole request gives, and a refusal must come as soon as the
// limit is passed, not after everything has been held.
TEST(LoopbackRequest, ReadsTheSameWhateverTheBytesArriveIn)
{
    for (auto const& c : cases) {
        LoopbackRequestReader reader;
        auto progress = Progress::NeedMore;
        std::size_t fed = 0;
        while (fed < c.bytes.size() && progress == Progress::NeedMore)
            progress = reader.feed(std::string_view(c.bytes).substr(fed++, 1));
        EXPECT_EQ(progress == Progress::Complete, c.target.has_value()) << c.name;
        if (c.target && progress == Progress::Complete) {
            EXPECT_EQ(reader.request().target, *c.target) << c.name;
        }
        EXPECT_LE(fed, loopback_request_limit + 1) << c.name;
    }
}

}
}
