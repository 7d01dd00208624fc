#pragma once

// A real HTTP/1.1 server on the loopback interface for tests that talk to
// "the network". It listens on 127.0.0.1 on a port the system picks, runs on
// a thread of its own, records every request it receives and answers each
// one through a handler function supplied by the test.
//
//     LoopbackHttpServer server([](RecordedRequest const& request) {
//         if (request.target == "/api/me")
//             return CannedResponse::json(R"({"user":{"name":"A"}})");
//         return CannedResponse::text(404, "not here");
//     });
//     call_the_code_under_test(server.origin());       // "http://127.0.0.1:PORT"
//     auto requests = server.requests();               // what arrived, in order
//
// Besides ordinary answers a handler can
// - hold a request forever (`CannedResponse::hold()`): the connection stays
//   open without a reply until the server is stopped, which is how a test
//   shows a client's time limit;
// - cut a reply short (`close_after_body_bytes`): the head announces the
//   whole body, only part of it is sent, then the connection is closed;
// - stall a reply (`stall_after_body_bytes`): the head announces the whole
//   body, part of it is sent, then nothing more until the server stops;
// - send a body with no length (`without_content_length`): the end of the
//   body is the connection closing, as an HTTP/1.0 server does it;
// - send any status and header lines (redirects, content types ...).
//
// With a `TlsIdentity` the server speaks HTTPS instead (origin
// "https://127.0.0.1:PORT"); `make_loopback_tls_identity()` creates a fresh
// self-signed certificate for 127.0.0.1 and localhost, whose PEM text a test
// hands to the client as its only trusted certificate.
//
// The handler runs on the server's thread, one request at a time; it must not
// block. Connections are kept alive when the client asks for it. Stopping (or
// destroying) the server closes every connection, held ones included.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nomari::test {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    // The request target exactly as sent: path and query.
    std::string target;
    // Header lines in the order received, names as the client spelled them.
    HeaderLines headers;
    std::string body;

    // The value of the first header with this name, ignoring ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

struct CannedResponse {
    unsigned status { 200 };
    HeaderLines headers;
    std::string body;
    // Never answer; keep the connection open until the server stops.
    bool hold { false };
    // Announce the whole body but send only this many bytes of it, then close.
    std::optional<std::size_t> close_after_body_bytes;
    // Announce the whole body, send only this many bytes of it, then keep the
    // connection open without sending anything until the server stops.
    std::optional<std::size_t> stall_after_body_bytes;
    // No Content-Length: the body ends when the server closes the connection.
    bool without_content_length { false };

    static CannedResponse json(std::string body, unsigned status = 200);
    static CannedResponse text(unsigned status, std::string body, std::string content_type = "text/plain");
    static CannedResponse redirect(std::string location, unsigned status = 302);
    static CannedResponse hold_forever();
};

using RequestHandler = std::function<CannedResponse(RecordedRequest const&)>;

struct TlsIdentity {
    std::string certificate_pem;
    std::string private_key_pem;
};

// A self-signed certificate (its own trust anchor) for 127.0.0.1 and
// localhost, valid from an hour ago for one day, with a new P-256 key.
TlsIdentity make_loopback_tls_identity();

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(RequestHandler handler, std::optional<TlsIdentity> tls = std::nullopt);
    ~LoopbackHttpServer();

    LoopbackHttpServer(LoopbackHttpServer const&) = delete;
    LoopbackHttpServer& operator=(LoopbackHttpServer const&) = delete;

    unsigned short port() const;
    // "http://127.0.0.1:PORT", or "https://..." with TLS; no trailing slash.
    std::string origin() const;

    // A copy of the requests received so far, in order of arrival.
    std::vector<RecordedRequest> requests() const;
    // Blocks until at least `count` requests have arrived or `limit` passed;
    // says whether they arrived. For tests that must wait for a client that
    // runs elsewhere; the limit only guards against hanging forever.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    // Closes the listener and every connection and joins the thread. Idempotent.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
