/*
 * A page call from WebKit, holding the command, arguments, window label and origin flag together
 * with the reply handle and script context needed to answer. The first resolve or reject wins; if
 * neither runs, the destructor rejects the call.
 */
#pragma once

#include "platform/bridge_call.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "util/c_handle.hpp"

#include <atomic>
#include <webkit/webkit.h>

namespace nomari::platform::gtk {

using ScriptMessageReplyPtr = util::CHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A page call received by the script message handler. The reply object is
// only touched on the main loop; resolve/reject from other threads hop there.
class GtkBridgeCall final : public BridgeCall {
public:
    GtkBridgeCall(std::string command, nlohmann::json arguments, std::string window_label, bool from_local_page,
        WebKitScriptMessageReply* reply, JSCContext* context);
    ~GtkBridgeCall() override;

    std::string const& command() const override { return m_command; }
    nlohmann::json const& arguments() const override { return m_arguments; }
    std::string const& window_label() const override { return m_window_label; }
    bool from_local_page() const override { return m_from_local_page; }

    void resolve(nlohmann::json const& value) override;
    void reject(std::string const& text) override;

private:
    void answer(bool ok, std::string text);

    std::string m_command;
    nlohmann::json m_arguments;
    std::string m_window_label;
    bool m_from_local_page;
    // Moved into the pending answer by the first answer and empty afterwards.
    ScriptMessageReplyPtr m_reply;
    GObjectPtr<JSCContext> m_context;
    // Set through an atomic exchange, so a resolve and a reject racing on different threads
    // deliver only one answer.
    std::atomic<bool> m_answered { false };
};

}
