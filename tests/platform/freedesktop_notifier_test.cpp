// The desktop notifier against a real bus: a private dbus-daemon with
// python3-dbusmock's notification daemon standing in for the desktop's
// notification server, with the capabilities each case gives it.

#include "platform/linux/freedesktop_notifier.hpp"
#include "private_bus.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nomari::test {

namespace {

using platform::DesktopNotification;
using platform::DesktopNotifier;
using platform::gtk::create_freedesktop_notifier;

constexpr char const* server_name = "org.freedesktop.Notifications";
constexpr char const* server_path = "/org/freedesktop/Notifications";
constexpr char const* server_interface = "org.freedesktop.Notifications";

constexpr char const* reads_markup = "body body-markup actions";
constexpr char const* reads_plain_text = "body body-hyperlinks actions";

// One method call the stand-in took, with its arguments.
struct Call {
    std::string method;
    std::vector<VariantPtr> arguments;

    std::string string_at(std::size_t index) const { return g_variant_get_string(arguments.at(index).get(), nullptr); }
    // dbusmock's notification daemon declares CloseNotification's id as a
    // signed number, and announces it so.
    gint64 number_at(std::size_t index) const
    {
        GVariant* value = arguments.at(index).get();
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            return g_variant_get_int32(value);
        return g_variant_get_uint32(value);
    }
};

// dbusmock's notification daemon owning the server's name. It numbers new
// notices 1, 2, …, and announces every call it takes, which the test
// records as it comes.
class StandInServer {
public:
    StandInServer(PrivateBus const& bus, char const* capabilities)
        : m_bus(bus)
        , m_mock({ "/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "--parameters",
                     std::string(R"({"capabilities": ")") + capabilities + R"("})" },
              bus.address(),
              static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE))
    {
        bus.wait_for_owner(server_name);
        m_subscription = g_dbus_connection_signal_subscribe(bus.connection(), server_name, dbusmock_interface,
            "MethodCalled", server_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_method_called, this, nullptr);
    }
    StandInServer(StandInServer const&) = delete;
    StandInServer& operator=(StandInServer const&) = delete;
    ~StandInServer() { g_dbus_connection_signal_unsubscribe(m_bus.connection(), m_subscription); }

    // The calls of `method` so far, once there are at least `count`.
    std::vector<Call const*> calls_of(char const* method, std::size_t count)
    {
        std::vector<Call const*> found;
        run_until(
            [&] {
                found.clear();
                for (auto const& call : m_calls) {
                    if (call.method == method)
                        found.push_back(&call);
                }
                return found.size() >= count;
            },
            method);
        return found;
    }

    // The server says that the user clicked the notice it numbered `id`.
    void click(guint32 id) const
    {
        GVariant* arguments[] = { g_variant_new_variant(g_variant_new_uint32(id)),
            g_variant_new_variant(g_variant_new_string("default")) };
        m_bus.call(server_name, server_path, dbusmock_interface, "EmitSignal",
            g_variant_new("(sss@av)", server_interface, "ActionInvoked", "us",
                g_variant_new_array(G_VARIANT_TYPE_VARIANT, arguments, 2)));
    }

private:
    static void on_method_called(GDBusConnection*, char const*, char const*, char const*, char const*,
        GVariant* parameters, gpointer user_data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sav)")))
            return;
        auto* self = static_cast<StandInServer*>(user_data);
        char const* method = nullptr;
        GVariantIter* arguments = nullptr;
        g_variant_get(parameters, "(&sav)", &method, &arguments);
        Call call { method, {} };
        while (GVariant* argument = g_variant_iter_next_value(arguments)) {
            call.arguments.emplace_back(g_variant_get_variant(argument));
            g_variant_unref(argument);
        }
        g_variant_iter_free(arguments);
        self->m_calls.push_back(std::move(call));
    }

    PrivateBus const& m_bus;
    Process m_mock;
    guint m_subscription { 0 };
    std::vector<Call> m_calls;
};

// The arguments of Notify, in order.
enum NotifyArgument { AppName, ReplacesId, AppIcon, Summary, Body, Actions, Hints, ExpireTimeout };

struct Activations {
    std::vector<std::string> targets;
    auto handler()
    {
        return [this](std::string const& target) { targets.push_back(target); };
    }
};

std::unique_ptr<DesktopNotifier> notifier_on(PrivateBus const& bus, Activations& activations)
{
    return create_freedesktop_notifier(bus.connection(),
        { .app_name = "No.mari", .desktop_entry = "com.hollyfern.nomaridesktop" }, activations.handler());
}

// Returns once the bus has answered every call made so far on the test's
// connection, and those answers have been handled.
void settle(PrivateBus const& bus)
{
    bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

DesktopNotification notice(std::string id, std::string body, std::string title = "Plans")
{
    return { .id = id, .title = std::move(title), .body = std::move(body), .activation_target = "cv-" + id };
}

}

TEST(FreedesktopNotifier, BodiesShowAsWrittenOnServersWithAndWithoutMarkup)
{
    struct Case {
        char const* body;
        char const* to_a_markup_reader;
    };
    Case const cases[] = {
        { "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;" },
        { "&amp;", "&amp;amp;" },
        { "1 < 2 & 3 > 1", "1 &lt; 2 &amp; 3 &gt; 1" },
        { R"(<a href="file:///etc/passwd">x</a>)", R"(&lt;a href="file:///etc/passwd"&gt;x&lt;/a&gt;)" },
        { R"(<img src="file:///x">)", R"(&lt;img src="file:///x"&gt;)" },
        { "Plain words, 'quoted' and \"double\" 한국어", "Plain words, 'quoted' and \"double\" 한국어" },
    };
    for (bool const markup : { true, false }) {
        SCOPED_TRACE(markup ? "a server that reads markup" : "a server that reads plain text");
        PrivateBus bus;
        StandInServer server(bus, markup ? reads_markup : reads_plain_text);
        Activations activations;
        auto notifier = notifier_on(bus, activations);
        std::size_t posted = 0;
        for (auto const& c : cases) {
            // The summary is plain text on every server, so it goes as it is.
            notifier->post(notice("case-" + std::to_string(posted), c.body, "<i>Plans & more</i>"));
            ++posted;
            auto const& sent = *server.calls_of("Notify", posted).back();
            EXPECT_EQ(sent.string_at(Body), markup ? c.to_a_markup_reader : c.body) << c.body;
            EXPECT_EQ(sent.string_at(Summary), "<i>Plans & more</i>");
        }
        EXPECT_EQ(server.calls_of("GetCapabilities", 1).size(), 1U) << "asked once for the server";
    }
}

TEST(FreedesktopNotifier, AServerThatTakesTheNameIsAskedAgainHowItReads)
{
    PrivateBus bus;
    Activations activations;
    std::unique_ptr<DesktopNotifier> notifier;
    {
        StandInServer first(bus, reads_markup);
        notifier = notifier_on(bus, activations);
        notifier->post(notice("a", "a & b"));
        EXPECT_EQ(first.calls_of("Notify", 1).back()->string_at(Body), "a &amp; b");
    }
    StandInServer second(bus, reads_plain_text);
    notifier->post(notice("a", "a & b"));
    auto const& sent = *second.calls_of("Notify", 1).back();
    EXPECT_EQ(sent.string_at(Body), "a & b");
    // The first server's notice went with it: nothing of it to replace.
    EXPECT_EQ(sent.number_at(ReplacesId), 0);
}

TEST(FreedesktopNotifier, WithoutAServerNothingIsPostedUntilOneComes)
{
    PrivateBus bus;
    Activations activations;
    auto notifier = notifier_on(bus, activations);
    notifier->post(notice("lost", "nobody shows this"));
    notifier->withdraw("lost");
    notifier->post(notice("lost", "nor this"));
    settle(bus);
    StandInServer server(bus, reads_markup);
    notifier->post(notice("shown", "this one"));
    auto const notices = server.calls_of("Notify", 1);
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0]->string_at(Body), "this one");
}

TEST(FreedesktopNotifier, OneNoticePerIdReplacedWithdrawnAndClicked)
{
    PrivateBus bus;
    StandInServer server(bus, reads_plain_text);
    Activations activations;
    auto notifier = notifier_on(bus, activations);

    notifier->post(notice("a", "first"));
    auto const& first = *server.calls_of("Notify", 1).back();
    EXPECT_EQ(first.number_at(ReplacesId), 0);
    EXPECT_EQ(first.string_at(AppName), "No.mari");
    // Clicking is the default action; the server finds the program by its
    // desktop entry.
    char const* actions[] = { "default", "", nullptr };
    auto expected_actions = VariantPtr(g_variant_ref_sink(g_variant_new_strv(actions, -1)));
    EXPECT_TRUE(g_variant_equal(first.arguments.at(Actions).get(), expected_actions.get()));
    char const* desktop_entry = nullptr;
    EXPECT_TRUE(g_variant_lookup(first.arguments.at(Hints).get(), "desktop-entry", "&s", &desktop_entry));
    EXPECT_STREQ(desktop_entry, "com.hollyfern.nomaridesktop");

    notifier->post(notice("a", "second"));
    EXPECT_EQ(server.calls_of("Notify", 2).back()->number_at(ReplacesId), 1);
    notifier->post(notice("b", "another conversation"));
    EXPECT_EQ(server.calls_of("Notify", 3).back()->number_at(ReplacesId), 0);

    // Two posts before the server has numbered the first make one notice.
    notifier->post(notice("c", "one"));
    notifier->post(notice("c", "two"));
    auto const burst = server.calls_of("Notify", 5);
    EXPECT_EQ(burst[3]->number_at(ReplacesId), 0);
    EXPECT_EQ(burst[4]->number_at(ReplacesId), 3);
    EXPECT_EQ(burst[4]->string_at(Body), "two");

    notifier->withdraw("a");
    EXPECT_EQ(server.calls_of("CloseNotification", 1).back()->number_at(0), 1);
    // Withdrawn before the server answered: taken off once it has.
    notifier->post(notice("d", "gone at once"));
    notifier->withdraw("d");
    EXPECT_EQ(server.calls_of("CloseNotification", 2).back()->number_at(0), 4);

    server.click(2);
    run_until([&] { return !activations.targets.empty(); }, "the click");
    EXPECT_EQ(activations.targets, std::vector<std::string> { "cv-b" });
    // A clicked notice is done with: withdrawing it later closes nothing.
    notifier->withdraw("b");
    notifier->withdraw("c");
    auto const closed = server.calls_of("CloseNotification", 3);
    ASSERT_EQ(closed.size(), 3U);
    EXPECT_EQ(closed[2]->number_at(0), 3);
}

TEST(FreedesktopNotifier, ClicksAnnouncedByAnyoneButTheServerAreIgnored)
{
    PrivateBus bus;
    StandInServer server(bus, reads_plain_text);
    Activations activations;
    auto notifier = notifier_on(bus, activations);
    notifier->post(notice("a", "text"));
    notifier->post(notice("b", "text"));
    server.calls_of("Notify", 2);
    // The test's own connection is not the server's; the server's click on
    // the other notice comes after, and is the only one heard.
    g_dbus_connection_emit_signal(bus.connection(), nullptr, server_path, server_interface, "ActionInvoked",
        g_variant_new("(us)", 1U, "default"), nullptr);
    server.click(2);
    run_until([&] { return !activations.targets.empty(); }, "the click");
    EXPECT_EQ(activations.targets, std::vector<std::string> { "cv-b" });
}

TEST(FreedesktopNotifier, ANotifierGoneBeforeTheServerAnswersIsNeverTouched)
{
    PrivateBus bus;
    StandInServer server(bus, reads_markup);
    Activations abandoned;
    notifier_on(bus, abandoned)->post(notice("a", "never seen"));
    // A second notifier's notice is answered after the first one's would be.
    Activations activations;
    auto notifier = notifier_on(bus, activations);
    notifier->post(notice("b", "seen"));
    auto const notices = server.calls_of("Notify", 1);
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0]->string_at(Body), "seen");
}

}
