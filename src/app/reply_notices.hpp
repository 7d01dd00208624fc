#pragma once

#include "commands/reply_notice.hpp"
#include "platform/shell.hpp"

#include <string>

namespace nomari::app {

// Desktop notices of replies that come in while the user is away from the
// window, and what activating one does. All on the loop's thread.

// Posts the notice of a conversation's reply, replacing the one of that
// conversation still shown, unless the user has the window before them.
// Says whether it was posted.
bool post_reply_notice(platform::Shell& shell, commands::ReplyNotice const& notice);

// Takes the notice of a conversation off the desktop, when there is one.
void withdraw_reply_notice(platform::Shell& shell, std::string const& conversation_id);

// The user activated the notice of a conversation: shows and focuses the
// window, and tells its page to open that conversation.
void open_notified_conversation(platform::Shell& shell, std::string const& conversation_id);

}
