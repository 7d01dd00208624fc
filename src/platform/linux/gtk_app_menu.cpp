/*
 * Builds the application's menu bar and the actions its items invoke. install_app_menu adds the
 * application actions (about, quit), binds keyboard accelerators and sets the menu model.
 * install_window_actions adds the window actions behind the menu's "win." items: the editing
 * commands forwarded to the web view, hide, minimize, fullscreen, and "shortcut", which passes a
 * page shortcut's id to a handler. A "win." item works only in a window that has been through
 * install_window_actions.
 */
#include "platform/linux/gtk_app_menu.hpp"

#include "platform/linux/gobject_ptr.hpp"

#include <webkit/webkit.h>

namespace nomari::platform::gtk {

namespace {

// Heap copy of the product name and version, handed to the about handler as its data and deleted
// by the notify lambda in install_app_menu when that handler goes.
struct AboutInfo {
    std::string product_name;
    std::string version;
};

void add_item(GMenu* menu, char const* label, char const* action)
{
    g_menu_append(menu, label, action);
}

// The bar keeps the submenu alive; the pointer returned is borrowed from it.
GMenu* submenu(GMenu* bar, char const* label)
{
    auto menu = GObjectPtr<GMenu>::adopt(g_menu_new());
    g_menu_append_submenu(bar, label, G_MENU_MODEL(menu.get()));
    return menu.get();
}

// The map keeps the action; `free_data`, when given, frees `user_data` with it.
void add_action(GActionMap* map, char const* name, GCallback on_activate, gpointer user_data,
    GClosureNotify free_data = nullptr)
{
    // A parameterless action, so its handler receives no target.
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name, nullptr));
    // The local reference is dropped on return; the map's reference keeps the action, and with it
    // this handler and its data, alive.
    g_signal_connect_data(action.get(), "activate", on_activate, user_data, free_data, GConnectFlags {});
    g_action_map_add_action(map, G_ACTION(action.get()));
}

// user_data carries only the AboutInfo, so the parent is looked up through the default
// application; with no application or no active window the dialog opens without a parent.
void on_about(GSimpleAction*, GVariant*, gpointer user_data)
{
    auto const* info = static_cast<AboutInfo const*>(user_data);
    GtkApplication* application = GTK_APPLICATION(g_application_get_default());
    GtkWindow* parent = application ? gtk_application_get_active_window(application) : nullptr;
    gtk_show_about_dialog(parent, "program-name", info->product_name.c_str(), "version", info->version.c_str(),
        "logo-icon-name", "com.hollyfern.nomaridesktop", nullptr);
}

// user_data is the application pointer passed in install_app_menu, with no reference of its own.
void on_quit(GSimpleAction*, GVariant*, gpointer user_data)
{
    g_application_quit(G_APPLICATION(user_data));
}

// Pairs a window action name with a WebKit editing command; the names must match the "win."
// entries in the accelerator table and the Edit items.
struct EditingAction {
    char const* name;
    char const* command;
};

constexpr EditingAction editing_actions[] = {
    { "undo", WEBKIT_EDITING_COMMAND_UNDO },
    { "redo", WEBKIT_EDITING_COMMAND_REDO },
    { "cut", WEBKIT_EDITING_COMMAND_CUT },
    { "copy", WEBKIT_EDITING_COMMAND_COPY },
    { "paste", WEBKIT_EDITING_COMMAND_PASTE },
    { "select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL },
};

// One handler serves every editing action by looking the activated action's name up in
// editing_actions; activating "win.copy" gives the name "copy", which matches the fourth entry and
// runs the copy command. user_data is the web view.
void on_editing(GSimpleAction* action, GVariant*, gpointer user_data)
{
    char const* name = g_action_get_name(G_ACTION(action));
    for (auto const& editing : editing_actions) {
        if (g_strcmp0(editing.name, name) == 0)
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(user_data), editing.command);
    }
}

void on_hide(GSimpleAction*, GVariant*, gpointer user_data)
{
    // Same as closing: the window asks its close handlers, which hide it.
    gtk_window_close(GTK_WINDOW(user_data));
}

void on_minimize(GSimpleAction*, GVariant*, gpointer user_data)
{
    gtk_window_minimize(GTK_WINDOW(user_data));
}

// The page's own shortcuts. Their keys are the page's: GTK's accelerators
// take a key before the web view sees it, so registering these would leave
// the page (and the input method) blind to them. The menu shows each key
// through the item's "accel" attribute and, when clicked, hands the id to
// the page, which runs the same action its keys run.
struct PageShortcut {
    // Passed to the page unchanged when the item is chosen.
    char const* id;
    char const* label;
    // GTK accelerator syntax, used only for display.
    char const* accel;
};

// The string-typed "shortcut" action that install_window_actions adds to each window.
constexpr char const* shortcut_action = "win.shortcut";

void add_page_shortcut(GMenu* menu, PageShortcut const& shortcut)
{
    // Created without an action; the action and its string target are set next, so every page item
    // activates the same action with a different id.
    auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(shortcut.label, nullptr));
    g_menu_item_set_action_and_target_value(item.get(), shortcut_action, g_variant_new_string(shortcut.id));
    g_menu_item_set_attribute(item.get(), "accel", "s", shortcut.accel);
    g_menu_append_item(menu, item.get());
}

// user_data is the handler owned by the connection made in install_window_actions; a missing or
// non-string parameter is ignored.
void on_shortcut(GSimpleAction*, GVariant* parameter, gpointer user_data)
{
    auto const* handler = static_cast<ShortcutChosenHandler const*>(user_data);
    if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING))
        (*handler)(g_variant_get_string(parameter, nullptr));
}

// One action both enters and leaves fullscreen, choosing by the window's current state.
void on_fullscreen(GSimpleAction*, GVariant*, gpointer user_data)
{
    GtkWindow* window = GTK_WINDOW(user_data);
    if (gtk_window_is_fullscreen(window))
        gtk_window_unfullscreen(window);
    else
        gtk_window_fullscreen(window);
}

}

void install_app_menu(GtkApplication* application, std::string const& product_name, std::string const& version)
{
    // The handler owns its own copy of the name and version, so the strings passed in need not
    // outlive this call.
    add_action(G_ACTION_MAP(application), "about", G_CALLBACK(on_about), new AboutInfo { product_name, version },
        [](gpointer data, GClosure*) { delete static_cast<AboutInfo*>(data); });
    add_action(G_ACTION_MAP(application), "quit", G_CALLBACK(on_quit), application);

    // Each key list ends with nullptr; three slots allow at most two keys, as the fullscreen entry
    // uses.
    struct Accel {
        char const* action;
        char const* keys[3];
    };
    Accel const accels[] = {
        { "app.quit", { "<Control>q", nullptr } },
        { "window.close", { "<Control>w", nullptr } },
        { "win.undo", { "<Control>z", nullptr } },
        { "win.redo", { "<Control><Shift>z", nullptr } },
        { "win.cut", { "<Control>x", nullptr } },
        { "win.copy", { "<Control>c", nullptr } },
        { "win.paste", { "<Control>v", nullptr } },
        { "win.select-all", { "<Control>a", nullptr } },
        { "win.fullscreen", { "F11", "<Control><Super>f", nullptr } },
        { "win.minimize", { "<Control>m", nullptr } },
    };
    // Bindings are set by detailed action name; the "win." ones take effect only in windows that
    // have these actions.
    for (auto const& accel : accels)
        gtk_application_set_accels_for_action(application, accel.action, accel.keys);

    // The local reference is dropped on return, so the bar lives on through
    // gtk_application_set_menubar, and every submenu pointer below is borrowed from it.
    auto const menu_bar = GObjectPtr<GMenu>::adopt(g_menu_new());
    GMenu* bar = menu_bar.get();
    GMenu* product = submenu(bar, product_name.c_str());
    // The concatenated temporary lives until the end of the full expression, which covers the
    // append.
    add_item(product, ("About " + product_name).c_str(), "app.about");
    add_page_shortcut(product, { "settings", "Settings…", "<Control>comma" });
    add_item(product, ("Hide " + product_name).c_str(), "win.hide");
    add_item(product, ("Quit " + product_name).c_str(), "app.quit");
    GMenu* file = submenu(bar, "File");
    add_page_shortcut(file, { "new-chat", "New Chat", "<Control>n" });
    // Neither function here adds "window.close"; the item relies on the window providing that
    // action, which the table above binds to Control-W.
    add_item(file, "Close Window", "window.close");
    GMenu* edit = submenu(bar, "Edit");
    add_item(edit, "Undo", "win.undo");
    add_item(edit, "Redo", "win.redo");
    add_item(edit, "Cut", "win.cut");
    add_item(edit, "Copy", "win.copy");
    add_item(edit, "Paste", "win.paste");
    add_item(edit, "Select All", "win.select-all");
    add_page_shortcut(edit, { "find", "Find…", "<Control>f" });
    GMenu* view = submenu(bar, "View");
    add_page_shortcut(view, { "text-larger", "Larger Text", "<Control>plus" });
    add_page_shortcut(view, { "text-smaller", "Smaller Text", "<Control>minus" });
    add_page_shortcut(view, { "text-reset", "Normal Text Size", "<Control>0" });
    add_item(view, "Full Screen", "win.fullscreen");
    GMenu* go = submenu(bar, "Go");
    add_page_shortcut(go, { "previous-conversation", "Previous Conversation", "<Control>Page_Up" });
    add_page_shortcut(go, { "next-conversation", "Next Conversation", "<Control>Page_Down" });
    add_page_shortcut(go, { "focus-composer", "Message Field", "<Control>l" });
    GMenu* window = submenu(bar, "Window");
    add_item(window, "Minimize", "win.minimize");
    GMenu* help = submenu(bar, "Help");
    add_page_shortcut(help, { "shortcuts", "Keyboard Shortcuts", "<Control>question" });
    // The same app.about action appears in both the product and Help menus.
    add_item(help, ("About " + product_name).c_str(), "app.about");
    gtk_application_set_menubar(application, G_MENU_MODEL(bar));
}

// The window and web view are passed to the handlers as plain user_data without added references.
void install_window_actions(GtkApplicationWindow* window, GtkWidget* web_view, ShortcutChosenHandler on_shortcut_chosen)
{
    // Takes a string parameter so it accepts the targets set by add_page_shortcut.
    auto shortcut = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("shortcut", G_VARIANT_TYPE_STRING));
    // The handler is moved into a heap copy owned by this connection and deleted by the lambda
    // when the connection goes.
    g_signal_connect_data(
        shortcut.get(), "activate", G_CALLBACK(on_shortcut), new ShortcutChosenHandler(std::move(on_shortcut_chosen)),
        [](gpointer data, GClosure*) { delete static_cast<ShortcutChosenHandler*>(data); }, GConnectFlags {});
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(shortcut.get()));
    for (auto const& editing : editing_actions)
        add_action(G_ACTION_MAP(window), editing.name, G_CALLBACK(on_editing), web_view);
    struct WindowAction {
        char const* name;
        GCallback callback;
    };
    WindowAction const actions[] = {
        { "hide", G_CALLBACK(on_hide) },
        { "minimize", G_CALLBACK(on_minimize) },
        { "fullscreen", G_CALLBACK(on_fullscreen) },
    };
    // Each of these handlers gets the window itself as user_data.
    for (auto const& entry : actions)
        add_action(G_ACTION_MAP(window), entry.name, entry.callback, window);
}

}
