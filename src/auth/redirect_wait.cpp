#include "auth/redirect_wait.hpp"

#include <boost/asio/post.hpp>

#include <memory>

namespace nomari::auth {

Result<std::optional<std::string>> wait_for_redirect(std::future<std::string> code_channel, std::chrono::seconds limit,
    boost::asio::thread_pool& blocking_pool)
{
    using Outcome = std::optional<std::string>;
    auto wait = std::make_shared<std::packaged_task<Outcome()>>([channel = std::move(code_channel), limit]() mutable -> Outcome {
        if (channel.wait_for(limit) != std::future_status::ready)
            return std::nullopt;
        try {
            return channel.get();
        } catch (std::future_error const&) {
            return std::nullopt; // the listener ended without delivering
        }
    });
    auto outcome = wait->get_future();
    boost::asio::post(blocking_pool, [wait] { (*wait)(); });
    try {
        return outcome.get();
    } catch (std::exception const& failure) {
        return Error { failure.what() };
    }
}

}
