#pragma once

// Reading the one HTTP request the loopback listener waits for. Anything
// local can connect to the listener's port, so the bytes are hostile until
// read: the whole request counts against one limit, a request that carries a
// body is refused, and nothing the parser does can throw past here.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nomari::auth {

// Room for a browser's cookies for 127.0.0.1 (sent whatever the port), well
// beyond the parser's default 8 KiB, kept under the 64 KiB that one header
// field may hold.
inline constexpr std::size_t loopback_header_limit = std::size_t { 60 } * 1024;
// The whole request, header included. A redirect is a GET without a body,
// and a request with one is refused once its header is read.
inline constexpr std::size_t loopback_request_limit = std::size_t { 62 } * 1024;

// What the listener needs from the redirect.
struct LoopbackRequest {
    std::string target;
    std::string accept_language;
    // 10 for HTTP/1.0, 11 for HTTP/1.1: the answer is given in the same.
    unsigned http_version { 11 };
};

// Reads one request from bytes as they arrive on a connection.
class LoopbackRequestReader {
public:
    enum class Progress {
        NeedMore,
        Complete,
        // Malformed or over a limit: the connection is to be dropped.
        Refused,
    };

    LoopbackRequestReader();
    LoopbackRequestReader(LoopbackRequestReader&&) noexcept;
    LoopbackRequestReader& operator=(LoopbackRequestReader&&) noexcept;
    ~LoopbackRequestReader();

    // Takes the next bytes received. Once the request is complete or
    // refused, later bytes change nothing.
    Progress feed(std::string_view bytes);

    // The request, once feed has answered Complete.
    LoopbackRequest const& request() const { return m_request; }

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
    // Received bytes the parser has not consumed yet.
    std::string m_pending;
    std::size_t m_received { 0 };
    Progress m_progress { Progress::NeedMore };
    LoopbackRequest m_request;
};

// The request held in `bytes` as the listener reads it, or nothing when the
// bytes are incomplete, malformed or over a limit.
std::optional<LoopbackRequest> parse_loopback_request(std::string_view bytes);

}
