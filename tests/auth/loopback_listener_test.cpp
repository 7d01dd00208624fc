#include "auth/loopback_listener.hpp"
#include "auth/oauth_done_page.hpp"
#include "auth/redirect_wait.hpp"

#include "fake_browser.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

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
