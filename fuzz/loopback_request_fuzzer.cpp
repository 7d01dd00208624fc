// The listener's request reader, fed the bytes of one connection directly:
// far faster than the socket harness, and the only place where bytes that
// never end (a chunk-size line, a trailer) can be seen to stay bounded.
// Input: one byte that picks where the bytes are cut into pieces, then the
// bytes of the connection.
//
// Properties: nothing throws; the reader never waits for more once the
// limit is passed; pieces are taken as the whole is; a finished reader
// stays finished; a complete request's code is the one its target carries.

#include "auth/loopback_request.hpp"
#include "auth/redirect_query.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using nomari::auth::LoopbackRequestReader;
using Progress = LoopbackRequestReader::Progress;

// Feeds `bytes` in pieces of a length that cycles through 1..`longest`.
Progress feed_in_pieces(LoopbackRequestReader& reader, std::string_view bytes, std::size_t longest)
{
    Progress progress = Progress::NeedMore;
    std::size_t piece = 1;
    while (!bytes.empty()) {
        auto const length = piece < bytes.size() ? piece : bytes.size();
        progress = reader.feed(bytes.substr(0, length));
        bytes.remove_prefix(length);
        piece = piece % longest + 1;
    }
    return progress;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t const longest = std::size_t { data[0] } + 1;
    std::string_view const bytes(reinterpret_cast<char const*>(data + 1), size - 1);

    LoopbackRequestReader whole;
    auto const progress = whole.feed(bytes);
    if (progress == Progress::NeedMore)
        FUZZ_CHECK(bytes.size() <= nomari::auth::loopback_request_limit);

    // Within the limit, how the bytes arrive does not change whether a
    // request is taken. (Malformed bytes may be refused at once when they
    // come whole and only at the limit or the deadline when they trickle
    // in: the parser checks a header line once it has all of it. Past the
    // limit, a request complete in the first pieces is taken before the
    // rest comes.)
    LoopbackRequestReader pieces;
    auto const pieces_progress = feed_in_pieces(pieces, bytes, longest);
    if (bytes.size() <= nomari::auth::loopback_request_limit)
        FUZZ_CHECK((pieces_progress == Progress::Complete) == (progress == Progress::Complete));

    auto const parsed = nomari::auth::parse_loopback_request(bytes);
    FUZZ_CHECK(parsed.has_value() == (progress == Progress::Complete));
    if (progress != Progress::Complete) {
        FUZZ_CHECK(whole.feed("GET /?code=x HTTP/1.1\r\nHost: a\r\n\r\n") == progress
            || progress == Progress::NeedMore);
        return 0;
    }

    auto const& request = whole.request();
    if (pieces_progress == Progress::Complete)
        FUZZ_CHECK(request.target == pieces.request().target);
    FUZZ_CHECK(request.target == parsed->target);
    FUZZ_CHECK(request.accept_language == parsed->accept_language);
    FUZZ_CHECK(request.http_version == 10 || request.http_version == 11);
    auto const code = nomari::auth::code_from_request_target(request.target);
    FUZZ_CHECK(code.size() <= request.target.size());
    // Bytes after a complete request change nothing.
    FUZZ_CHECK(whole.feed("GET /?code=other HTTP/1.1\r\n\r\n") == Progress::Complete);
    FUZZ_CHECK(whole.request().target == request.target);
    return 0;
}
