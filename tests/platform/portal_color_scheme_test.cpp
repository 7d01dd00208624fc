// The settings-portal reader against a real bus: a private dbus-daemon with
// python3-dbusmock standing in for xdg-desktop-portal, its methods' replies
// set by each case.

#include "platform/linux/gtk_color_scheme.hpp"
#include "platform/linux/portal_color_scheme.hpp"
#include "private_bus.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nomari::test {

namespace {

using platform::gtk::GObjectPtr;
using platform::gtk::PortalColorScheme;
using platform::gtk::PortalPreference;

constexpr char const* portal_name = "org.freedesktop.portal.Desktop";
constexpr char const* portal_path = "/org/freedesktop/portal/desktop";
constexpr char const* settings_interface = "org.freedesktop.portal.Settings";

// dbusmock serving an empty org.freedesktop.portal.Settings on the bus; the
// case adds the methods it needs, with Python code for their replies.
class StandInPortal {
public:
    // dbusmock is given a bus name, path and interface and owns that name with no methods;
    // Process's session address points it at the private bus.
    explicit StandInPortal(PrivateBus const& bus)
        : m_bus(bus)
        , m_mock({ "/usr/bin/python3", "-m", "dbusmock", "--session", portal_name, portal_path, settings_interface },
              bus.address(),
              static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE))
    {
        // Waiting for the name means a reader made afterwards finds the portal instead of an empty
        // bus.
        bus.wait_for_owner(portal_name);
    }

    void add_method(char const* name, char const* out_signature, char const* code) const
    {
        // AddMethod's in signature "ss" is the namespace and key that Read and ReadOne take;
        // `code` is Python run for each call, whose ret is the reply.
        m_bus.call(portal_name, portal_path, dbusmock_interface, "AddMethod",
            g_variant_new("(sssss)", settings_interface, name, "ss", out_signature, code));
    }

    // Announces a changed setting; `value` is GVariant text, e.g. "uint32 1".
    void announce(char const* name_space, char const* key, char const* value) const
    {
        // No expected type is given, so "uint32 1", a tuple or "'dark'" all parse, and the reader
        // receives whatever type results.
        GVariant* parsed = g_variant_parse(nullptr, value, nullptr, nullptr, nullptr);
        // Each argument is wrapped once more because EmitSignal takes them as av; the "ssv"
        // signature then sends two strings and a variant.
        GVariant* arguments[] = { g_variant_new_variant(g_variant_new_string(name_space)),
            g_variant_new_variant(g_variant_new_string(key)), g_variant_new_variant(parsed) };
        m_bus.call(portal_name, portal_path, dbusmock_interface, "EmitSignal",
            g_variant_new("(sss@av)", settings_interface, "SettingChanged", "ssv",
                g_variant_new_array(G_VARIANT_TYPE_VARIANT, arguments, 3)));
    }

private:
    PrivateBus const& m_bus;
    Process m_mock;
};

// What a reader told its handler, in order.
struct Readings {
    std::vector<PortalPreference> heard;
    // The handler captures this Readings, so the Readings must outlive any reader given it.
    PortalColorScheme::Handler handler()
    {
        return [this](PortalPreference preference) { heard.push_back(preference); };
    }
    PortalPreference first(std::size_t count = 1)
    {
        // first(n) spins the main loop until n readings have arrived and returns the nth, so
        // rising counts check each reading in order; run_until throws if none comes within its
        // deadline.
        run_until([&] { return heard.size() >= count; }, "a reading from the portal");
        return heard.at(count - 1);
    }
};

TEST(PortalColorScheme, FirstReadingFollowsWhatTheReadOneMethodAnswers)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    struct Case {
        char const* what;
        char const* out_signature;
        char const* code;
        PortalPreference expected;
    };
    Case const cases[] = {
        { "prefers dark", "v", "ret = dbus.UInt32(1)", PortalPreference::Dark },
        { "prefers light", "v", "ret = dbus.UInt32(2)", PortalPreference::Light },
        { "no preference", "v", "ret = dbus.UInt32(0)", PortalPreference::None },
        { "a value the portal does not define", "v", "ret = dbus.UInt32(7)", PortalPreference::None },
        { "a string instead of a number", "v", "ret = 'dark'", PortalPreference::None },
        { "a signed number", "v", "ret = dbus.Int32(1)", PortalPreference::None },
        { "too deeply wrapped", "v", "ret = dbus.UInt32(1, variant_level=3)", PortalPreference::None },
        { "a reply that is no variant", "s", "ret = 'dark'", PortalPreference::None },
        { "an error reply", "v",
            "raise dbus.exceptions.DBusException('no such key', name='org.freedesktop.portal.Error.NotFound')",
            PortalPreference::None },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets ReadOne's reply again before making a fresh reader, so that reader's
        // first reading comes from this case's reply.
        portal.add_method("ReadOne", c.out_signature, c.code);
        Readings readings;
        PortalColorScheme reader(bus.connection(), readings.handler());
        // In these cases a preference comes just from an unsigned 1 or 2 in one variant; any other
        // type, value, wrapping or an error gives None.
        EXPECT_EQ(readings.first(), c.expected);
    }
}

TEST(PortalColorScheme, AnOlderPortalIsReadThroughReadWithItsExtraWrapping)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    // Only Read exists here, so the first reading must come through it; its value is wrapped two
    // variant levels deep.
    portal.add_method("Read", "v", "ret = dbus.UInt32(1, variant_level=2)");
    Readings readings;
    PortalColorScheme reader(bus.connection(), readings.handler());
    EXPECT_EQ(readings.first(), PortalPreference::Dark);
}

TEST(PortalColorScheme, NoPortalOnTheBusIsNoPreference)
{
    PrivateBus bus;
    Readings readings;
    // With no portal on the bus the call fails, yet the reader still reports once, with None.
    PortalColorScheme reader(bus.connection(), readings.handler());
    EXPECT_EQ(readings.first(), PortalPreference::None);
}

TEST(PortalColorScheme, FollowsTheColorSchemeAsItChangesAndIgnoresOtherSettings)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    portal.add_method("ReadOne", "v", "ret = dbus.UInt32(2)");
    Readings readings;
    PortalColorScheme reader(bus.connection(), readings.handler());
    ASSERT_EQ(readings.first(), PortalPreference::Light);

    portal.announce("org.freedesktop.appearance", "color-scheme", "uint32 1");
    // The count is 2 because the initial Light reading is heard[0].
    EXPECT_EQ(readings.first(2), PortalPreference::Dark);
    // Neither another key nor another namespace is the colour scheme; the
    // change after them shows that they were heard and passed over.
    portal.announce("org.freedesktop.appearance", "accent-color", "(0.1, 0.2, 0.3)");
    portal.announce("org.gnome.desktop.interface", "color-scheme", "uint32 2");
    portal.announce("org.freedesktop.appearance", "color-scheme", "uint32 0");
    EXPECT_EQ(readings.first(3), PortalPreference::None);
    // A string for color-scheme still yields a reading, None, as heard[3] in the list below shows.
    portal.announce("org.freedesktop.appearance", "color-scheme", "'dark'");
    portal.announce("org.freedesktop.appearance", "color-scheme", "uint32 2");
    EXPECT_EQ(readings.first(5), PortalPreference::Light);
    // The whole list shows that no reading came between the checks beyond those expected.
    EXPECT_EQ(readings.heard,
        (std::vector { PortalPreference::Light, PortalPreference::Dark, PortalPreference::None, PortalPreference::None,
            PortalPreference::Light }));
}

TEST(PortalColorScheme, AReaderDestroyedBeforeTheReplyIsNeverCalled)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    portal.add_method("ReadOne", "v", "ret = dbus.UInt32(1)");
    Readings abandoned;
    {
        // The reader is gone at once, while its first ReadOne call is still unanswered.
        PortalColorScheme reader(bus.connection(), abandoned.handler());
    }
    // A second reader's answer comes after the first one's would have.
    Readings readings;
    PortalColorScheme reader(bus.connection(), readings.handler());
    EXPECT_EQ(readings.first(), PortalPreference::Dark);
    // By the time the second reader has its answer the first's reply has been handled, so an empty
    // list shows it reached no handler.
    EXPECT_TRUE(abandoned.heard.empty());
}

TEST(GtkThemeName, DarkVariantsAreNamedWithADashOrColonSuffix)
{
    struct Case {
        char const* name;
        bool dark;
    };
    Case const cases[] = {
        { "Adwaita-dark", true },
        { "Adwaita:dark", true },
        { "Arc-Dark", true },
        { "Adwaita", false },
        { "Darkness", false },
        { "HighContrastdark", false },
        { "-dark", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::gtk::theme_name_is_dark(c.name), c.dark) << c.name;
}

TEST(EffectiveColorScheme, ThePortalDecidesAndTheToolkitOnlyWhenItSaysNothing)
{
    using platform::ColorScheme;
    using platform::gtk::effective_color_scheme;
    // The portal's Dark or Light wins over the toolkit's flag; only with None does the flag
    // decide, true meaning Dark.
    EXPECT_EQ(effective_color_scheme(PortalPreference::Dark, false), ColorScheme::Dark);
    EXPECT_EQ(effective_color_scheme(PortalPreference::Light, true), ColorScheme::Light);
    EXPECT_EQ(effective_color_scheme(PortalPreference::None, true), ColorScheme::Dark);
    EXPECT_EQ(effective_color_scheme(PortalPreference::None, false), ColorScheme::Light);
}

}

}
