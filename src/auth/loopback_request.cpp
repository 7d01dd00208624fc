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
    // Parse the body together with the header as bytes come, so that the
    // pending bytes never hold more than one unfinished line.
    m_parser->parser.eager(true);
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
