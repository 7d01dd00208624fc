#include "platform/linux/gtk_bridge_call.hpp"

namespace nomari::platform::gtk {

namespace {

struct PendingAnswer {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool ok;
    std::string text;
};

// Runs on the main loop. A success carries the JSON text, which the relay
// parses; a failure becomes the promise's rejection message.
gboolean deliver_answer(gpointer data)
{
    auto* answer = static_cast<PendingAnswer*>(data);
    if (answer->ok) {
        JSCValue* value = jsc_value_new_string(answer->context, answer->text.c_str());
        webkit_script_message_reply_return_value(answer->reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(answer->reply, answer->text.c_str());
    }
    webkit_script_message_reply_unref(answer->reply);
    g_object_unref(answer->context);
    return G_SOURCE_REMOVE;
}

void free_answer(gpointer data)
{
    delete static_cast<PendingAnswer*>(data);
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
    // The reply keeps its own reference until the main loop has delivered it.
    auto* pending = new PendingAnswer { m_reply, static_cast<JSCContext*>(g_object_ref(m_context.get())), ok,
        std::move(text) };
    m_reply = nullptr;
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_answer, pending, free_answer);
}

}
