#include "loopback_http_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace nomari::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Returns false at once on differing lengths, then compares byte by byte with only 'A'..'Z'
// folded, so "X-Probe" matches "x-probe" and other bytes must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Copies method, target, every header field in wire order and the body into owned strings, so the
// record outlives Beast's request object.
RecordedRequest record(http::request<http::string_body> const& request)
{
    RecordedRequest recorded;
    recorded.method = std::string(request.method_string());
    recorded.target = std::string(request.target());
    for (auto const& field : request)
        recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    recorded.body = request.body();
    return recorded;
}

// The reply reuses the request's HTTP version, and insert keeps repeated header names as separate
// lines.
http::response<http::string_body> to_beast_response(CannedResponse const& canned, unsigned version)
{
    http::response<http::string_body> response;
    response.version(version);
    response.result(canned.status);
    for (auto const& [name, value] : canned.headers)
        response.insert(name, value);
    // close_after_body_bytes wins when both are set. Example: a 1000-byte body with a cut of 10
    // announces Content-Length: 1000 but carries 10 bytes.
    auto const cut = canned.close_after_body_bytes ? canned.close_after_body_bytes : canned.stall_after_body_bytes;
    if (cut) {
        // Beast writes the body it is given and trusts the length we state,
        // which is what a reply cut off in the middle looks like on the wire.
        response.set(http::field::content_length, std::to_string(canned.body.size()));
        // substr clamps a cut larger than the body to the whole body.
        response.body() = canned.body.substr(0, *cut);
        // Also makes serve_requests end the connection right after the write.
        response.keep_alive(false);
    } else if (canned.without_content_length) {
        // With neither a length nor chunks Beast writes the body as it is;
        // closing the connection afterwards is what ends it.
        response.body() = canned.body;
        response.keep_alive(false);
    } else {
        response.body() = canned.body;
        // Sets Content-Length from the body size, 0 for an empty redirect body.
        response.prepare_payload();
    }
    return response;
}

}

// Returns the first match only; nullopt when no header has the name.
std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (auto const& [field_name, value] : headers) {
        if (equal_ignoring_ascii_case(field_name, name))
            return value;
    }
    return std::nullopt;
}

CannedResponse CannedResponse::json(std::string body, unsigned status)
{
    return text(status, std::move(body), "application/json");
}

CannedResponse CannedResponse::text(unsigned status, std::string body, std::string content_type)
{
    CannedResponse response;
    response.status = status;
    // Replaces any headers with just this one line.
    response.headers = { { "Content-Type", std::move(content_type) } };
    response.body = std::move(body);
    return response;
}

CannedResponse CannedResponse::redirect(std::string location, unsigned status)
{
    CannedResponse response;
    response.status = status;
    response.headers = { { "Location", std::move(location) } };
    return response;
}

CannedResponse CannedResponse::hold_forever()
{
    CannedResponse response;
    // The other fields keep their defaults and are never read, since serve_requests stops before
    // building a reply.
    response.hold = true;
    return response;
}

struct LoopbackHttpServer::Impl {
    RequestHandler handler;
    // Declared before the I/O context so that it outlives every TLS stream
    // the context still owns when it is destroyed.
    std::optional<asio::ssl::context> tls;
    // Both are reset on stop: destroying the context destroys every pending
    // coroutine and so closes the connections they own, held ones included.
    std::optional<asio::io_context> io;
    std::optional<tcp::acceptor> acceptor;
    // Cached once by the constructor so port() and origin() never touch the acceptor, which stop()
    // destroys.
    unsigned short port { 0 };
    std::thread thread;

    // Guards requests; mutable so the const accessors can lock it.
    mutable std::mutex requests_mutex;
    mutable std::condition_variable requests_arrived;
    std::vector<RecordedRequest> requests;

    // Lets the destructor call stop() again after an explicit stop.
    bool stopped { false };

    void remember(RecordedRequest const& request)
    {
        {
            std::lock_guard lock(requests_mutex);
            requests.push_back(request);
        }
        // Notified after the lock is released, so a woken waiter can take it at once.
        requests_arrived.notify_all();
    }

    // Serves tcp_stream and ssl_stream alike; the buffer outlives each iteration because it may
    // already hold bytes of the next request.
    template<typename Stream>
    asio::awaitable<void> serve_requests(Stream& stream)
    {
        beast::flat_buffer buffer;
        for (;;) {
            beast::error_code error;
            http::request<http::string_body> request;
            co_await http::async_read(stream, buffer, request, asio::redirect_error(asio::use_awaitable, error));
            // Any read failure, including the client closing, ends this connection.
            if (error)
                co_return;
            auto recorded = record(request);
            // Recorded before the handler runs, so a held request already counts for
            // wait_for_requests.
            remember(recorded);
            auto canned = handler(recorded);
            if (canned.hold) {
                // A deadline of time_point::max never comes; the coroutine stays suspended, with
                // its stream open, until the context is destroyed.
                asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
                co_await never.async_wait(asio::redirect_error(asio::use_awaitable, error));
                co_return;
            }
            auto response = to_beast_response(canned, request.version());
            // A client that asked for close, or HTTP/1.0 without keep-alive, gets Connection:
            // close.
            if (!request.keep_alive())
                response.keep_alive(false);
            co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
            // Unlike the close case, the connection is left open after the partial body.
            if (canned.stall_after_body_bytes) {
                asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
                co_await never.async_wait(asio::redirect_error(asio::use_awaitable, error));
                co_return;
            }
            // Otherwise the loop waits for the next request on the same connection.
            if (error || !response.keep_alive())
                co_return;
        }
    }

    asio::awaitable<void> serve_plain(tcp::socket socket)
    {
        beast::tcp_stream stream(std::move(socket));
        co_await serve_requests(stream);
        beast::error_code ignored;
        // The error is ignored because the peer may already have closed.
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }

    asio::awaitable<void> serve_tls(tcp::socket socket)
    {
        beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
        beast::error_code error;
        // A failed handshake, such as a client rejecting the certificate, ends the connection
        // before any request is read or recorded.
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, error));
        if (error)
            co_return;
        co_await serve_requests(stream);
        beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, error);
    }

    asio::awaitable<void> accept_connections()
    {
        for (;;) {
            beast::error_code error;
            tcp::socket socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, error));
            // Fails once the acceptor is closed or destroyed, ending the loop.
            if (error)
                co_return;
            // Connections are detached, so several run interleaved on the one thread.
            if (tls)
                asio::co_spawn(*io, serve_tls(std::move(socket)), asio::detached);
            else
                asio::co_spawn(*io, serve_plain(std::move(socket)), asio::detached);
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer(RequestHandler handler, std::optional<TlsIdentity> tls)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    if (tls) {
        // The throwing overloads make the constructor throw on unusable PEM text.
        m_impl->tls.emplace(asio::ssl::context::tls_server);
        m_impl->tls->use_certificate_chain(asio::buffer(tls->certificate_pem));
        m_impl->tls->use_private_key(asio::buffer(tls->private_key_pem), asio::ssl::context::pem);
    }
    m_impl->io.emplace();
    // Port 0 lets the system choose a free port, read back below.
    tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.emplace(*m_impl->io, loopback);
    m_impl->port = m_impl->acceptor->local_endpoint().port();
    // Spawned before the thread starts, so run() has work and does not return at once.
    asio::co_spawn(*m_impl->io, m_impl->accept_connections(), asio::detached);
    // The raw Impl pointer stays valid because stop() joins the thread before m_impl can be
    // destroyed.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->io->run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

unsigned short LoopbackHttpServer::port() const
{
    return m_impl->port;
}

std::string LoopbackHttpServer::origin() const
{
    return std::string(m_impl->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_impl->port);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_impl->requests_mutex);
    return m_impl->requests;
}

bool LoopbackHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_impl->requests_mutex);
    // The predicate is checked before waiting, so a count already reached, or zero, returns true
    // without blocking.
    return m_impl->requests_arrived.wait_for(lock, limit, [&] { return m_impl->requests.size() >= count; });
}

void LoopbackHttpServer::stop()
{
    if (m_impl->stopped)
        return;
    m_impl->stopped = true;
    // Makes run() return so the join below cannot hang on held connections.
    m_impl->io->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    // The acceptor goes first because it refers to the context.
    m_impl->acceptor.reset();
    m_impl->io.reset();
}

}
