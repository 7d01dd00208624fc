#include "auth/loopback_listener.hpp"
#include "auth/oauth_done_page.hpp"
#include "auth/redirect_wait.hpp"

#include "fake_browser.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <functional>

namespace nomari::auth {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct RunningListener {
    explicit RunningListener(std::chrono::steady_clock::duration lifetime = std::chrono::minutes(5))
    {
        auto listener = LoopbackListener::open();
        EXPECT_TRUE(listener.ok());
        auto bound_port = listener.value().port();
        EXPECT_TRUE(bound_port.ok());
        port = bound_port.value();
        std::promise<std::string> sender;
        code = sender.get_future();
        EXPECT_TRUE(start_listener_thread(std::move(listener).value(), std::move(sender), lifetime).ok());
    }
    std::string url(std::string const& target) const { return "http://127.0.0.1:" + std::to_string(port) + target; }

    unsigned short port { 0 };
    std::future<std::string> code;
};

TEST(LoopbackListener, AnswersOneRequestWithTheCompletionPageThenDeliversTheCode)
{
    RunningListener listener;
    ASSERT_NE(listener.port, 0);

    auto visit = visit_page(listener.url("/?code=4%2Fabc&scope=email"), "zh-TW,zh;q=0.9");

    EXPECT_EQ(visit.error, "");
    EXPECT_EQ(visit.status, 200);
    EXPECT_EQ(visit.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(visit.body, oauth_done_page("zh-TW"));
    EXPECT_EQ(listener.code.get(), "4/abc");
    // One-shot: the listener is gone after its answer.
    EXPECT_NE(visit_page(listener.url("/?code=again")).error, "");
}

TEST(LoopbackListener, ConnectionsWithoutARequestDoNotEndTheWait)
{
    RunningListener listener;
    {
        // What a browser's speculative pre-connection looks like.
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), listener.port));
        socket.close();
    }

    auto visit = visit_page(listener.url("/?code=after-preconnect"));

    EXPECT_EQ(visit.status, 200);
    EXPECT_EQ(listener.code.get(), "after-preconnect");
}

// Sends a raw request and reads until the listener closes the connection.
std::string send_raw_request(unsigned short port, std::string const& request)
{
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket, asio::buffer(request));
    std::string reply;
    boost::system::error_code error;
    asio::read(socket, asio::dynamic_buffer(reply), error);
    return reply;
}

TEST(LoopbackListener, TakesARedirectWithAllTheBrowsersCookies)
{
    RunningListener listener;
    // Headers past any limit are dropped like a request that never came.
    std::string const oversized = "GET /?code=too-big HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: a="
        + std::string(100 * 1024, 'c') + "\r\n\r\n";
    EXPECT_EQ(send_raw_request(listener.port, oversized).find("200"), std::string::npos);

    std::string cookies;
    for (int i = 0; i < 12; ++i)
        cookies += "c" + std::to_string(i) + "=" + std::string(4000, 'v') + "; ";
    auto const reply = send_raw_request(listener.port,
        "GET /?code=with-cookies HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookies + "\r\n\r\n");

    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 40);
    ASSERT_EQ(listener.code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(listener.code.get(), "with-cookies");
}

// What the listener did with one hostile connection.
struct HostileOutcome {
    bool closed_by_listener { false };
    std::size_t bytes_sent { 0 };
    std::string reply;
};

// Writes `opening`, then `filler` over and over (if any) until the listener
// closes the connection or `cap` bytes have gone, then reads whatever comes
// back until the connection ends. Everything runs for a minute at most, only
// so that a listener that never closes fails the test instead of hanging it.
HostileOutcome send_hostile_request(unsigned short port, std::string const& opening, std::string const& filler,
    std::size_t cap)
{
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));

    HostileOutcome outcome;
    auto ended = [&](boost::system::error_code const& error) {
        outcome.closed_by_listener
            = error == asio::error::eof || error == asio::error::connection_reset || error == asio::error::broken_pipe;
    };
    auto read_to_end = [&] {
        asio::async_read(socket, asio::dynamic_buffer(outcome.reply),
            [&](boost::system::error_code const& error, std::size_t) { ended(error); });
    };
    std::function<void(boost::system::error_code const&, std::size_t)> wrote;
    wrote = [&](boost::system::error_code const& error, std::size_t size) {
        outcome.bytes_sent += size;
        // A write refused by the peer: the listener has already closed.
        if (error)
            return ended(error);
        if (filler.empty() || outcome.bytes_sent >= cap)
            return read_to_end();
        asio::async_write(socket, asio::buffer(filler), wrote);
    };
    asio::async_write(socket, asio::buffer(opening), wrote);
    io.run_for(std::chrono::minutes(1));
    return outcome;
}

TEST(LoopbackListener, AHostileRequestEndsItsOwnConnectionAndTheSignInGoesOn)
{
    std::string const chunked = "GET /?code=hostile HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::size_t const cap = std::size_t { 32 } << 20;
    struct Case {
        char const* name;
        std::string opening;
        std::string filler;
    };
    Case const cases[] = {
        // One trailer field past what a header field may hold made the parser throw.
        { "a 70,000-byte trailer field",
            chunked + "1\r\nx\r\n0\r\nX-Trailer: " + std::string(70'000, 't') + "\r\n\r\n", "" },
        { "a chunk-size line that never ends", chunked + "1", std::string(64 * 1024, '0') },
        { "a trailer that never ends", chunked + "0\r\nX-Trailer: ", std::string(64 * 1024, 't') },
        { "a body past any redirect's size",
            "GET /?code=hostile HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n",
            std::string(64 * 1024, 'b') },
        { "a request that stops halfway", "GET /?code=hostile HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept", "" },
    };
    RunningListener listener;
    for (auto const& c : cases) {
        auto outcome = send_hostile_request(listener.port, c.opening, c.filler, cap);
        EXPECT_TRUE(outcome.closed_by_listener) << c.name << ": " << outcome.bytes_sent << " bytes sent";
        EXPECT_LT(outcome.bytes_sent, cap) << c.name;
        EXPECT_EQ(outcome.reply.find("200"), std::string::npos) << c.name;
        EXPECT_EQ(listener.code.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << c.name;
    }

    auto visit = visit_page(listener.url("/?code=real"));
    EXPECT_EQ(visit.status, 200) << visit.error;
    EXPECT_EQ(listener.code.get(), "real");
}

TEST(LoopbackListener, EndsOnItsOwnWhenNoBrowserComes)
{
    RunningListener running(std::chrono::milliseconds(200));
    // The listener gives up: the channel breaks instead of waiting forever,
    // and the port no longer takes connections.
    EXPECT_THROW(running.code.get(), std::future_error);
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), running.port), error);
    EXPECT_TRUE(error);
}

TEST(RedirectWait, ReportsDeliveryTimeOutAndAClosedChannel)
{
    {
        std::promise<std::string> sender;
        auto receiver = sender.get_future();
        sender.set_value("c");
        EXPECT_EQ(wait_for_redirect(std::move(receiver), std::chrono::seconds(300)), std::optional<std::string>("c"));
    }
    {
        // A broken promise must end the wait at once, not after 300 s.
        auto receiver = std::promise<std::string>().get_future();
        EXPECT_EQ(wait_for_redirect(std::move(receiver), std::chrono::seconds(300)), std::nullopt);
    }
    {
        std::promise<std::string> silent;
        EXPECT_EQ(wait_for_redirect(silent.get_future(), std::chrono::seconds(1)), std::nullopt);
    }
}

}
}
