/*
 * Tests find_current_bundle, which works out from the running executable's path which folder is
 * the installed bundle under a given BundleLayout. It also tests restart_executable, which picks
 * the program to relaunch inside a Mac application from its Info.plist.
 */
#include "support/temp_dir.hpp"
#include "test_tools.hpp"
#include "update/bundle_layout.hpp"
#include "update/updater.hpp"

#include <gtest/gtest.h>

namespace nomari::update {
namespace {

namespace fs = std::filesystem;

// The identifier that a marker file must contain for its folder to count as this program's bundle.
constexpr char const* identifier = "com.hollyfern.nomaridesktop";

TEST(BundleLayout, FindsOnlyRecognisedBundles)
{
    test::TempDir root;
    auto const& r = root.path();
    // Four folders are set up: one marked with this identifier, one marked with another
    // identifier, one whose marker path is a folder, and one with no marker.
    fs::create_directories(r / "No.mari");
    test::write_file(r / "No.mari/.nomari-bundle", std::string(identifier) + "\n");
    fs::create_directories(r / "Other");
    test::write_file(r / "Other/.nomari-bundle", "com.example.other\n");
    fs::create_directories(r / "Folder/.nomari-bundle");
    fs::create_directories(r / "Downloads");

    struct Case {
        char const* name;
        fs::path executable;
        BundleLayout layout;
        std::optional<fs::path> bundle;
    };
    // For MarkedFolder only the executable's own folder is checked, and only a marker file with
    // the matching identifier counts; a marker two levels up does not count. For MacApplication
    // the bundle is the folder that holds Contents/MacOS. The test never creates the Mac paths, so
    // those cases are judged by the path's shape alone.
    Case const cases[] = {
        { "marked folder", r / "No.mari/nomari", BundleLayout::MarkedFolder, r / "No.mari" },
        { "marker of another program", r / "Other/nomari", BundleLayout::MarkedFolder, std::nullopt },
        { "a folder where the marker should be", r / "Folder/nomari", BundleLayout::MarkedFolder, std::nullopt },
        { "no marker", r / "Downloads/nomari", BundleLayout::MarkedFolder, std::nullopt },
        { "a subfolder of a marked folder", r / "No.mari/bin/nomari", BundleLayout::MarkedFolder, std::nullopt },
        { "mac application", "/Applications/No.mari.app/Contents/MacOS/No.mari", BundleLayout::MacApplication,
            fs::path("/Applications/No.mari.app") },
        { "renamed mac application", "/Users/a/My \"App\".app/Contents/MacOS/No.mari", BundleLayout::MacApplication,
            fs::path("/Users/a/My \"App\".app") },
        { "MacOS folder outside Contents", "/opt/x/MacOS/No.mari", BundleLayout::MacApplication, std::nullopt },
        { "plain folder on a Mac", "/Users/a/Downloads/No.mari", BundleLayout::MacApplication, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(find_current_bundle(c.executable, c.layout, identifier), c.bundle) << c.name;
}

TEST(RestartExecutable, FollowsInfoPlistInsideContentsMacOS)
{
    test::TempDir root;
    auto contents = root.path() / "No.mari.app/Contents";
    fs::create_directories(contents / "MacOS");
    auto running = contents / "MacOS/old-name";
    // Writes an Info.plist with the given CFBundleExecutable string and a fixed bundle identifier.
    auto plist = [&](std::string const& name) {
        test::write_file(contents / "Info.plist",
            "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n  <key>CFBundleIdentifier</key>\n"
            "  <string>com.hollyfern.nomaridesktop</string>\n  <key>CFBundleExecutable</key>\n  <string>"
                + name + "</string>\n</dict></plist>\n");
    };

    plist("No.mari");
    EXPECT_EQ(restart_executable(running), contents / "MacOS/No.mari");
    plist("No &amp; mari");
    // The XML entity in the plist is decoded before the name is used.
    EXPECT_EQ(restart_executable(running), contents / "MacOS/No & mari");
    // A name that would leave the MacOS folder is not followed.
    plist("../../../../bin/sh");
    // A name that climbs out of MacOS, an empty name and a missing plist all fall back to the
    // executable that is running.
    EXPECT_EQ(restart_executable(running), running);
    plist("");
    EXPECT_EQ(restart_executable(running), running);
    fs::remove(contents / "Info.plist");
    EXPECT_EQ(restart_executable(running), running);

    auto elsewhere = root.path() / "No.mari/nomari";
    // An executable outside any Contents/MacOS folder is returned unchanged.
    EXPECT_EQ(restart_executable(elsewhere), elsewhere);
}

}
}
