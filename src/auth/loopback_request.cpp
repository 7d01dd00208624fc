#include "auth/loopback_request.hpp"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <exception>

namespace nomari::auth {

namespace http = boost::beast::http;

struct LoopbackRequestReader::Parser {
    http::request_parser<http::string_body> parser;
};

LoopbackRequestReader::LoopbackRequestReader()
    : m_parser(std::make_unique<Parser>())
{
    m_parser->parser.header_limit(static_cast<std::uint32_t>(loopback_header_limit));
    m_parser->parser.body_limit(loopback_request_limit);
    // Stop at the end of the header, to refuse a body before any of it is
    // parsed (see feed).
    m_parser->parser.eager(false);
}

LoopbackRequestReader::LoopbackRequestReader(LoopbackRequestReader&&) noexcept = default;
LoopbackRequestReader& LoopbackRequestReader::operator=(LoopbackRequestReader&&) noexcept = default;
LoopbackRequestReader::~LoopbackRequestReader() = default;

LoopbackRequestReader::Progress LoopbackRequestReader::feed(std::string_view bytes)
{
    if (m_progress != Progress::NeedMore)
        return m_progress;
    m_received += bytes.size();
    if (m_received > loopback_request_limit)
        return m_progress = Progress::Refused;
    m_pending.append(bytes);

    auto& parser = m_parser->parser;
    try {
        while (!m_pending.empty() && !parser.is_done()) {
            boost::beast::error_code error;
            auto const used = parser.put(boost::asio::buffer(m_pending), error);
            m_pending.erase(0, used);
            if (error == http::error::need_more)
                break;
            if (error)
                return m_progress = Progress::Refused;
            // A redirect is a GET without a body. A request that announces
            // one is refused here: Boost 1.74's chunk parser asserts (and
            // without assertions reads past its input) on some trailers
            // that arrive in pieces.
            if (parser.is_header_done() && !parser.is_done())
                return m_progress = Progress::Refused;
        }
    } catch (std::exception const&) {
        // The parser's own containers throw on sizes it does not expect
        // (one field past 64 KiB); a request that gets there is refused.
        return m_progress = Progress::Refused;
    }
    if (!parser.is_done())
        return m_progress;

    auto const& message = parser.get();
    auto const target = message.target();
    auto const accept_language = message[http::field::accept_language];
    m_request.target.assign(target.data(), target.size());
    m_request.accept_language.assign(accept_language.data(), accept_language.size());
    m_request.http_version = message.version();
    return m_progress = Progress::Complete;
}

std::optional<LoopbackRequest> parse_loopback_request(std::string_view bytes)
{
    LoopbackRequestReader reader;
    if (reader.feed(bytes) != LoopbackRequestReader::Progress::Complete)
        return std::nullopt;
    return reader.request();
}

}
