#include "platform/linux/gtk_bridge_call.hpp"

#include "platform/linux/main_loop_handoff.hpp"

#include <memory>

namespace nomari::platform::gtk {

namespace {

// What the main loop needs to deliver an answer; it owns its references to
// the reply and the script context until then.
struct PendingAnswer {
    ScriptMessageReplyPtr reply;
    GObjectPtr<JSCContext> context;
    bool ok;
    std::string text;
};

// Runs on the main loop. A success carries the JSON text, which the relay
// parses; a failure becomes the promise's rejection message.
void deliver_answer(PendingAnswer const& answer)
{
    if (answer.ok) {
        auto const value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(answer.context.get(), answer.text.c_str()));
        webkit_script_message_reply_return_value(answer.reply.get(), value.get());
    } else {
        webkit_script_message_reply_return_error_message(answer.reply.get(), answer.text.c_str());
    }
}

}

GtkBridgeCall::GtkBridgeCall(std::string command, nlohmann::json arguments, std::string window_label,
    bool from_local_page, WebKitScriptMessageReply* reply, JSCContext* context)
    : m_command(std::move(command))
    , m_arguments(std::move(arguments))
    , m_window_label(std::move(window_label))
    , m_from_local_page(from_local_page)
    , m_reply(webkit_script_message_reply_ref(reply))
    , m_context(GObjectPtr<JSCContext>::retain(context))
{
}

GtkBridgeCall::~GtkBridgeCall()
{
    if (!m_answered.load())
        answer(false, "the command ended without an answer");
}

void GtkBridgeCall::resolve(nlohmann::json const& value)
{
    // Text from the system (a stored secret, say) may not be valid UTF-8;
    // the page gets U+FFFD in its place rather than no answer.
    answer(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void GtkBridgeCall::reject(std::string const& text)
{
    answer(false, text);
}

void GtkBridgeCall::answer(bool ok, std::string text)
{
    if (m_answered.exchange(true))
        return;
    // The answer takes the call's reply over and keeps a reference of its
    // own to the context until the main loop has delivered it.
    auto pending = std::make_shared<PendingAnswer>(
        PendingAnswer { std::move(m_reply), GObjectPtr<JSCContext>::retain(m_context.get()), ok, std::move(text) });
    hand_to_main_loop([pending] { deliver_answer(*pending); });
}

}
