#pragma once

#include "platform/bridge_call.hpp"
#include "platform/color_scheme.hpp"
#include "platform/desktop_notifier.hpp"
#include "platform/system_events.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nomari::platform {

struct SchemeResponse {
    int status { 200 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Answers a request for the application's URL scheme. `respond` may be
// called from any thread.
using SchemeRequestHandler = std::function<void(std::string url, std::function<void(SchemeResponse)> respond)>;

// Takes a call, or declines it (returns false) when the command is unknown.
using CommandHandler = std::function<bool(std::shared_ptr<BridgeCall> call)>;

class Window {
public:
    virtual ~Window() = default;
    virtual std::string const& label() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Asks the desktop to raise the window and give it the keyboard; the
    // desktop may refuse, which nobody is told.
    virtual void focus() = 0;
    // Whether the user has the window before them: shown, and the window
    // that takes the keyboard. A hidden GTK window keeps its active state,
    // and the page's document.hasFocus() stays true while hidden, so neither
    // alone says it.
    virtual bool is_shown_and_active() const = 0;
    // Tells the window's page of something that started on the native side:
    // a `nomari-bridge:event` DOM event on its document whose detail is the
    // JSON text of `data` with `name` added. Only the program's own page in
    // the top frame hears it; while another page is shown nothing is sent.
    virtual void send_page_event(std::string const& name, nlohmann::json data) = 0;
    // Draws what the window shows around and before the page (its menu bar,
    // the web view's background until the page paints) in `scheme`.
    virtual void show_color_scheme(ColorScheme scheme) = 0;
    // Puts UTF-8 text on the clipboard of the window's display, where it
    // stays while the program runs or until something else is copied.
    virtual void copy_text(std::string const& text) = 0;
};

// What the shell tells the application. Every event reaches the one
// handler of ShellSettings, on the loop's thread.
namespace shell_event {

// The window exists and its page is loading; the window and the notices
// are there from now on.
struct Ready { };

// The program was started again while it runs (the desktop's reopen).
struct Reopen { };

// The user asked to close the window; it closes unless the handler
// prevents it.
struct CloseRequested {
    bool close_prevented { false };
    void prevent_close() { close_prevented = true; }
};

// The user activated a desktop notice; `target` is its activation target.
struct NotificationActivated {
    std::string target;
};

// The desktop's colour scheme, first as read once Ready and then at each
// change.
struct ColorSchemeChanged {
    ColorScheme scheme;
};

// The machine woke or the network changed (see SystemEventWatcher).
struct SystemChanged {
    SystemEvent event;
};

// The user chose one of the page's keyboard shortcuts from the application
// menu; `id` names it as the page does ("new-chat", "find"…). The keys
// themselves go to the page, which acts on them alone.
struct ShortcutChosen {
    std::string id;
};

}

using ShellEvent = std::variant<shell_event::Ready, shell_event::Reopen, shell_event::CloseRequested,
    shell_event::NotificationActivated, shell_event::ColorSchemeChanged, shell_event::SystemChanged,
    shell_event::ShortcutChosen>;

class Shell;
// The event is mutable so that the handler can answer it (prevent a close).
using ShellEventHandler = std::function<void(Shell& shell, ShellEvent& event)>;

struct WindowSettings {
    std::string label;
    std::string title;
    int width { 800 };
    int height { 600 };
    std::string start_url;
    bool developer_tools { false };
    // 8-bit RGBA pixels of a square icon, `icon_size` pixels wide.
    std::span<std::uint8_t const> icon_rgba;
    int icon_size { 0 };
    // Created but not shown until the application is activated again (a
    // start at login).
    bool start_hidden { false };
};

struct ShellSettings {
    std::string application_id;
    std::string product_name;
    std::string version;
    // The page's own scheme, and its origin ("<scheme>://localhost").
    std::string scheme;
    std::string page_origin;
    // Other origins the window may load from (the development server).
    std::vector<std::string> extra_allowed_origins;
    // Folder name for the persistent web storage, under the user's data folder.
    std::string storage_name;
    WindowSettings window;
    SchemeRequestHandler scheme_handler;
    CommandHandler command_handler;
    ShellEventHandler event_handler;
};

// The window shell: the event loop, the one window with its web view, the
// application menu, the desktop's notices and what the system reports (its
// colour scheme, waking, the network). Only the loop's thread touches the
// window; other threads hand work to it with post(). Inside the shell,
// bridge answers and asset responses reach the loop the same way.
class Shell {
public:
    static std::unique_ptr<Shell> create(ShellSettings settings);
    virtual ~Shell() = default;

    // Runs the event loop until the application exits: Quit, request_exit(),
    // or the session's end (SIGTERM, and SIGINT and SIGHUP alike). Ready
    // reaches the event handler once the window exists and its page is
    // loading. Before it returns, the window is closed and what its page
    // stored is written, waiting a couple of seconds at most for the web
    // view.
    virtual Result<void> run() = 0;

    // Looks up a window by label; only valid on the loop's thread.
    virtual Window* window(std::string_view label) = 0;

    // Calls `answer` with the desktop's colour scheme once it is known
    // (ColorSchemeWatcher::when_known); before Ready, and after the loop,
    // at once with Light. Only valid on the loop's thread.
    virtual void when_color_scheme_known(ColorSchemeHandler answer) = 0;

    // The desktop's notices, from Ready until the loop ends; null otherwise.
    // Only valid on the loop's thread.
    virtual DesktopNotifier* notifier() = 0;

    // Runs `work` on the loop's thread: at once when called there, else on
    // the loop's next turn. Fails once the loop has ended; work handed over
    // just before the end may be dropped without running.
    virtual Result<void> post(std::function<void()> work) = 0;

    // Turns the web view's spell checker on or off. It starts on, in the
    // desktop's languages. Only valid on the loop's thread.
    virtual void set_spell_checking(bool enabled) = 0;

    // Ends the event loop (Quit); callable from any thread.
    virtual void request_exit() = 0;

    // After the loop has ended: stops being the running instance, so that a
    // process started now becomes the application instead of handing over.
    virtual void end_instance() = 0;
};

}
