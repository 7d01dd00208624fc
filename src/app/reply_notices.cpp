#include "app/reply_notices.hpp"

#include "app/lifecycle_handlers.hpp"
#include "platform/main_window_label.hpp"
#include "util/utf8.hpp"

namespace nomari::app {

namespace {

// One notice per conversation: a newer reply replaces the older notice.
std::string notice_id(std::string const& conversation_id)
{
    return "reply:" + conversation_id;
}

}

bool post_reply_notice(platform::Shell& shell, commands::ReplyNotice const& notice)
{
    platform::Window* window = shell.window(platform::main_window_label);
    platform::DesktopNotifier* notifier = shell.notifier();
    if (!window || !notifier || window->is_shown_and_active())
        return false;
    notifier->post({
        .id = notice_id(notice.conversation_id),
        .title = notice.title,
        .body = notice.body,
        .activation_target = notice.conversation_id,
    });
    return true;
}

void withdraw_reply_notice(platform::Shell& shell, std::string const& conversation_id)
{
    if (platform::DesktopNotifier* notifier = shell.notifier())
        notifier->withdraw(notice_id(conversation_id));
}

void open_notified_conversation(platform::Shell& shell, std::string const& conversation_id)
{
    platform::Window* window = shell.window(platform::main_window_label);
    if (!window)
        return;
    bring_forward(*window);
    // The target is the one a posted notice carried, but a desktop may hand
    // it back through a channel others can call too: only what this program
    // could have posted reaches the page, and the page opens only a
    // conversation it lists.
    if (conversation_id.size() > commands::max_conversation_id_bytes || !is_valid_utf8(conversation_id))
        return;
    window->send_page_event("notification_activated", { { "conversationId", conversation_id } });
}

}
