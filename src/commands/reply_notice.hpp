#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nomari::commands {

// What the page asks the desktop to show when a reply has come in while the
// user is away from the window: the conversation it belongs to (empty for a
// conversation the worker has not named yet), the notice's title and its
// one line of text.
struct ReplyNotice {
    std::string conversation_id;
    std::string title;
    std::string body;
};

// The page shortens what it sends well below these; anything longer is a
// page that misbehaves, and a desktop notice is no place for pages of text.
inline constexpr std::size_t max_conversation_id_bytes = 256;
inline constexpr std::size_t max_notice_title_bytes = 512;
inline constexpr std::size_t max_notice_body_bytes = 2048;

// `conversationId`, `title` and `body` of a `notify_reply` call: strings of
// UTF-8 text within the bounds above, on one line (no control characters),
// the title not empty. The failure names the command and the argument.
Result<ReplyNotice> extract_reply_notice(nlohmann::json const& arguments, std::string_view command);

// `conversationId` of a `notify_withdraw` call, checked as above.
Result<std::string> extract_conversation_id(nlohmann::json const& arguments, std::string_view command);

}
