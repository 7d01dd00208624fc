/*
 * Turns the listener's future into an optional code; a timeout and a broken promise both become
 * nothing, indistinguishably.
 */
#include "auth/redirect_wait.hpp"

namespace nomari::auth {

std::optional<std::string> wait_for_redirect(std::future<std::string> code_channel, std::chrono::seconds limit)
{
    if (code_channel.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    try {
        return code_channel.get();
    } catch (std::future_error const&) {
        return std::nullopt; // the listener ended without delivering
    }
}

}
