#include "auth/loopback_listener.hpp"

#include "auth/loopback_request.hpp"
#include "auth/oauth_done_page.hpp"
#include "auth/redirect_query.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <system_error>
#include <thread>

namespace nomari::auth {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Long enough for a browser's redirect GET, short enough that a connection
// that trickles or stalls gives its memory back soon; the sign-in itself
// waits much longer, for connections yet to come.
constexpr auto connection_deadline = std::chrono::seconds(5);

struct LoopbackListener::State {
    asio::io_context io;
    tcp::acceptor acceptor { io };
    std::promise<std::string> code_channel;
    bool answered { false };

    asio::awaitable<void> accept_connections()
    {
        for (;;) {
            beast::error_code error;
            tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
            if (error) {
                // Once the port takes no more connections no redirect can
                // come: end now, so that the sign-in fails at once rather
                // than when its wait runs out. (After an answer the close
                // is ours, and the answer ends the listener itself.)
                if (!answered)
                    io.stop();
                co_return;
            }
            // A connection that fails in any way is simply dropped: an
            // exception must not leave the coroutine and end the program.
            asio::co_spawn(io, serve_connection(std::move(socket)), [](std::exception_ptr const&) {});
        }
    }

    asio::awaitable<void> serve_connection(tcp::socket socket)
    {
        beast::tcp_stream stream(std::move(socket));
        stream.expires_after(connection_deadline);
        LoopbackRequestReader reader;
        std::array<char, std::size_t { 16 } * 1024> received;
        beast::error_code error;
        for (;;) {
            auto const size = co_await stream.async_read_some(asio::buffer(received),
                asio::redirect_error(asio::use_awaitable, error));
            // A connection that ends, stalls or sends what is not a
            // redirect is dropped; the wait goes on for the next one.
            if (error)
                co_return;
            auto const progress = reader.feed(std::string_view(received.data(), size));
            if (progress == LoopbackRequestReader::Progress::Refused)
                co_return;
            if (progress == LoopbackRequestReader::Progress::Complete)
                break;
        }
        if (answered)
            co_return;
        auto const& request = reader.request();
        answered = true;
        acceptor.close(error);

        auto code = code_from_request_target(request.target);
        http::response<http::string_body> response { http::status::ok, request.http_version };
        response.set(http::field::content_type, "text/html; charset=utf-8");
        response.body() = oauth_done_page(request.accept_language);
        response.keep_alive(false);
        response.prepare_payload();
        // The browser's page does not depend on what happens next, so a
        // failure to send it changes nothing for the sign-in.
        stream.expires_after(connection_deadline);
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
        stream.socket().shutdown(tcp::socket::shutdown_both, error);

        try {
            code_channel.set_value(std::move(code));
        } catch (std::future_error const&) {
            // Nobody is waiting any more; the answer above was all that mattered.
        }
        io.stop();
    }
};

LoopbackListener::LoopbackListener(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

LoopbackListener::LoopbackListener(LoopbackListener&&) noexcept = default;
LoopbackListener& LoopbackListener::operator=(LoopbackListener&&) noexcept = default;
LoopbackListener::~LoopbackListener() = default;

Result<LoopbackListener> LoopbackListener::open()
{
    auto state = std::make_unique<State>();
    beast::error_code error;
    tcp::resolver resolver(state->io);
    auto endpoints = resolver.resolve("127.0.0.1", "0", tcp::resolver::numeric_host | tcp::resolver::numeric_service,
        error);
    if (error)
        return Error { error.message() };
    if (endpoints.empty())
        return Error { "no address for 127.0.0.1:0" };
    auto endpoint = endpoints.begin()->endpoint();

    state->acceptor.open(endpoint.protocol(), error);
    if (!error)
        state->acceptor.bind(endpoint, error);
    if (!error)
        state->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return Error { error.message() };
    return LoopbackListener(std::move(state));
}

Result<unsigned short> LoopbackListener::port() const
{
    beast::error_code error;
    auto endpoint = m_state->acceptor.local_endpoint(error);
    if (error || endpoint.port() == 0)
        return Error { "loopback 주소 실패" };
    return endpoint.port();
}

void LoopbackListener::answer_one_request(std::promise<std::string> code_channel,
    std::chrono::steady_clock::duration lifetime) &&
{
    auto state = std::move(m_state);
    state->code_channel = std::move(code_channel);
    asio::co_spawn(state->io, state->accept_connections(), asio::detached);
    // A browser that never comes back must not keep the port and the thread
    // for the rest of the program's life.
    asio::steady_timer expiry(state->io, lifetime);
    expiry.async_wait([&state = *state](beast::error_code const& error) {
        if (error)
            return;
        // Close the port before the channel breaks, so nobody can connect
        // to a listener that has already given up.
        beast::error_code ignored;
        state.acceptor.close(ignored);
        state.io.stop();
    });
    // The listener's edge: whatever a handler throws ends at most the
    // connection it served, never the thread and with it the program.
    while (!state->io.stopped()) {
        try {
            state->io.run();
        } catch (...) {
        }
    }
    // Pending connections are closed when `state` goes; an undelivered
    // promise is broken then, which the waiting side sees at once.
}

Result<void> start_listener_thread(LoopbackListener listener, std::promise<std::string> code_channel,
    std::chrono::steady_clock::duration lifetime)
{
    try {
        std::thread([listener = std::move(listener), code_channel = std::move(code_channel), lifetime]() mutable {
            std::move(listener).answer_one_request(std::move(code_channel), lifetime);
        }).detach();
    } catch (std::system_error const& error) {
        return Error { error.what() };
    }
    return {};
}

}
