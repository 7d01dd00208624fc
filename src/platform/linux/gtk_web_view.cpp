#include "platform/linux/gtk_web_view.hpp"

#include "platform/linux/bridge_relay_source.hpp"
#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/gtk_bridge_call.hpp"
#include "platform/linux/main_loop_handoff.hpp"
#include "platform/linux/user_script_pattern.hpp"
#include "util/c_handle.hpp"

#include <libsoup/soup.h>
#include <memory>
#include <webkit/webkit.h>

namespace nomari::platform::gtk {

namespace {

constexpr char const* bridge_world = "nomari-bridge";
constexpr char const* bridge_handler_name = "nomari";
constexpr char const* page_event_name = "nomari-bridge:event";

using UserScriptPtr = util::CHandle<WebKitUserScript, webkit_user_script_unref>;
using MemoryPressureSettingsPtr = util::CHandle<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

// How often the web process measures its own memory. It does so by reading
// all of /proc/self/smaps on the page's main thread, which takes 30 to 60 ms
// once a long conversation has left the process thousands of small
// mappings: a dropped frame every time, every 30 s by default. The
// measurement only compares the footprint with limits set as fractions of
// the machine's memory, which a chat page stays far below.
constexpr double memory_poll_interval_seconds = 300;

bool has_allowed_origin(WebViewSetup const& setup, std::string_view uri)
{
    auto within = [&](std::string const& origin) {
        return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
    };
    if (within(setup.page_origin))
        return true;
    for (auto const& origin : setup.allowed_origins) {
        if (within(origin))
            return true;
    }
    return false;
}

// --- Scheme ---------------------------------------------------------------

struct SchemeContext {
    SchemeRequestHandler const* handler;
};

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse& response)
{
    // The stream takes the body over instead of copying it: fonts run to
    // megabytes.
    auto* body = new std::string(std::move(response.body));
    auto const length = static_cast<gint64>(body->size());
    BytesPtr const bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
    GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_bytes(bytes.get()));

    GObjectPtr<WebKitURISchemeResponse> reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    // The response takes the headers over when they are set.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data)
{
    auto const* context = static_cast<SchemeContext const*>(user_data);
    auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
        GObjectPtr<WebKitURISchemeRequest>::retain(request));
    (*context->handler)(webkit_uri_scheme_request_get_uri(request), [held](SchemeResponse response) {
        // The request may only be finished on the main loop.
        hand_to_main_loop(
            [held, response = std::move(response)]() mutable { finish_scheme_request(held->get(), response); });
    });
}

// --- Bridge ---------------------------------------------------------------

struct BridgeContext {
    WebViewSetup const* setup;
    WebKitWebView* view;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
    gpointer user_data)
{
    auto const* bridge = static_cast<BridgeContext const*>(user_data);

    std::string command;
    nlohmann::json arguments = nlohmann::json::object();
    if (jsc_value_is_string(message)) {
        GStringPtr const text(jsc_value_to_string(message));
        auto parsed = nlohmann::json::parse(text.get(), nullptr, false);
        if (parsed.is_object()) {
            if (auto it = parsed.find("cmd"); it != parsed.end() && it->is_string())
                command = it->get<std::string>();
            if (auto it = parsed.find("args"); it != parsed.end())
                arguments = *it;
        }
    }

    // The relay only runs in our own top frame, but the page shown right
    // now is what decides whether facility commands are allowed.
    char const* shown = webkit_web_view_get_uri(bridge->view);
    bool const local = shown && has_allowed_origin(*bridge->setup, shown);
    auto call = std::make_shared<GtkBridgeCall>(command, std::move(arguments), bridge->setup->window_label, local,
        reply, jsc_value_get_context(message));
    if (!(*bridge->setup->command_handler)(call))
        call->reject("unknown command: " + command);
    return TRUE;
}

// --- Navigation -----------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
    gpointer user_data)
{
    auto const* setup = static_cast<WebViewSetup const*>(user_data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    char const* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri || !has_allowed_origin(*setup, uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

}

GObjectPtr<WebKitWebContext> create_app_web_context()
{
    MemoryPressureSettingsPtr const settings(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), memory_poll_interval_seconds);
    return GObjectPtr<WebKitWebContext>::adopt(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings.get(), nullptr)));
}

void register_app_scheme(WebKitWebContext* context, std::string const& scheme, SchemeRequestHandler const* handler)
{
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, new SchemeContext { handler },
        [](gpointer data) { delete static_cast<SchemeContext*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

GtkWidget* create_app_web_view(WebKitWebContext* context, WebViewSetup const& setup)
{
    std::string const data_dir = std::string(g_get_user_data_dir()) + "/" + setup.storage_name;
    std::string const cache_dir = std::string(g_get_user_cache_dir()) + "/" + setup.storage_name;
    GObjectPtr<WebKitNetworkSession> session = GObjectPtr<WebKitNetworkSession>::adopt(
        webkit_network_session_new(data_dir.c_str(), cache_dir.c_str()));

    GObjectPtr<WebKitUserContentManager> content = GObjectPtr<WebKitUserContentManager>::adopt(
        webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), bridge_handler_name,
        bridge_world);

    // The page's own origin, plus the development server in dev builds.
    std::vector<std::string> patterns { user_script_pattern(setup.page_origin) };
    for (auto const& origin : setup.allowed_origins)
        patterns.push_back(user_script_pattern(origin));
    std::vector<char const*> allow_list;
    allow_list.reserve(patterns.size() + 1);
    for (auto const& pattern : patterns)
        allow_list.push_back(pattern.c_str());
    allow_list.push_back(nullptr);
    UserScriptPtr const relay(
        webkit_user_script_new_for_world(bridge_relay_source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, allow_list.data(), nullptr));
    webkit_user_content_manager_add_script(content.get(), relay.get());

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
        session.get(), "user-content-manager", content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, setup.developer_tools);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<WebViewSetup*>(&setup));
    g_signal_connect_data(
        content.get(), "script-message-with-reply-received::nomari", G_CALLBACK(on_script_message),
        new BridgeContext { &setup, WEBKIT_WEB_VIEW(view) },
        [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); }, GConnectFlags {});
    return view;
}

bool send_page_event(WebKitWebView* view, WebViewSetup const& setup, std::string const& detail_json)
{
    // The page shown right now decides, as for commands: a page of another
    // origin (never shown, as navigation is held, but cheap to rule out)
    // hears nothing.
    char const* shown = webkit_web_view_get_uri(view);
    if (!shown || !has_allowed_origin(setup, shown))
        return false;
    // The detail goes in as a JSON string literal: the script is data
    // wrapped in one fixed call, and the page parses the text itself.
    std::string const script = std::string("document.dispatchEvent(new CustomEvent(")
        + nlohmann::json(page_event_name).dump() + ", { detail: "
        + nlohmann::json(detail_json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " }));";
    // Evaluated in the bridge's world, in the top frame only; the DOM event
    // itself reaches the page's listeners in the main world.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), bridge_world, nullptr,
        nullptr, nullptr, nullptr);
    return true;
}

}
