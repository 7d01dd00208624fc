#include "test_tools.hpp"
#include "platform/privileged_shell.hpp"
#include "support/temp_dir.hpp"
#include "test_archive.hpp"
#include "update/bundle_installer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace nomari::update {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

// Real renames, except that chosen calls (counted from 1) fail with the
// given error: how a test sees a refused move while running as root.
class FailingRenames final : public FileOperations {
public:
    // Each pair is a call number counted from 1 and the error to return for that call; if a number
    // appears twice, the first pair wins.
    explicit FailingRenames(std::vector<std::pair<int, std::errc>> failures)
        : m_failures(std::move(failures))
    {
    }

    std::error_code rename(fs::path const& from, fs::path const& to) override
    {
        // The count goes up before the check, so a failed call still uses up its number and later
        // numbers follow the installer's real call order.
        ++m_calls;
        for (auto [call, error] : m_failures) {
            if (call == m_calls)
                return std::make_error_code(error);
        }
        // Calls that are not listed do a real rename through SystemFileOperations.
        return SystemFileOperations().rename(from, to);
    }

private:
    std::vector<std::pair<int, std::errc>> m_failures;
    int m_calls { 0 };
};

// Fails the test if the installer ever asks for administrator rights.
class NoPrivilegedShell final : public platform::PrivilegedShell {
public:
    // Returns an Error as well as failing the test, so the installer sees a refusal and not a
    // success.
    Result<void> run(std::string const& command) override
    {
        ADD_FAILURE() << "unexpected administrator command: " << command;
        return Error { "not here" };
    }
};

// Looks only at the folder's direct children; the tests use it to show that no backup or work
// folder is left beside the bundle.
std::set<std::string> names_in(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& item : fs::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

class BundleInstaller : public ::testing::Test {
protected:
    // The archive's top folder is "New.app", which differs from the installed bundle's name, so
    // the installer must keep the bundle's own name.
    void SetUp() override
    {
        m_apps = m_root.path() / "Apps";
        fs::create_directory(m_apps);
        m_archive = test::make_tar_gz_file(m_downloads.path() / "update.tar.gz", {
            { Kind::Folder, "New.app/", "" },
            { Kind::File, "New.app/nomari", "new", true },
            { Kind::File, "New.app/lib/data.txt", "new data" },
        });
    }

    // lib/old-only.txt is absent from the new archive, so a test can tell a full replacement from
    // a merge.
    fs::path make_old_bundle(std::string const& name)
    {
        auto bundle = m_apps / name;
        fs::create_directories(bundle / "lib");
        test::write_file(bundle / "nomari", "old");
        test::write_file(bundle / "lib/old-only.txt", "old");
        return bundle;
    }

    // One update's work folder around one installation, gone afterwards as
    // it is when the updater installs.
    Result<void> install(fs::path const& archive, fs::path const& bundle, FileOperations& files,
        platform::PrivilegedShell& shell)
    {
        auto work = UpdateWorkFolder::create(bundle);
        if (!work.ok())
            return work.error();
        // The work folder is passed in by the caller; KeepsTheBackupWhenTheOldBundleCannotComeBack
        // shows it is created in the bundle's parent folder.
        return install_bundle(archive, work.value(), bundle, files, shell);
    }

    test::TempDir m_root;
    test::TempDir m_downloads;
    fs::path m_apps;
    fs::path m_archive;
};

TEST_F(BundleInstaller, ReplacesTheBundleAndLeavesNothingBehind)
{
    auto bundle = make_old_bundle("No.mari");
    SystemFileOperations files;
    NoPrivilegedShell shell;
    auto installed = install(m_archive, bundle, files, shell);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    EXPECT_EQ(test::read_file(bundle / "nomari"), "new");
    EXPECT_EQ(test::read_file(bundle / "lib/data.txt"), "new data");
    EXPECT_FALSE(fs::exists(bundle / "lib/old-only.txt"));
    // Only the bundle is left in Apps, so the backup and the work folder were both removed.
    EXPECT_EQ(names_in(m_apps), std::set<std::string> { "No.mari" });
    // Everyone who could run the old bundle can run the new one.
    EXPECT_NE(fs::status(bundle).permissions() & fs::perms::others_exec, fs::perms::none);
}

TEST_F(BundleInstaller, PutsTheOldBundleBackWhenTheNewOneCannotMoveIn)
{
    auto bundle = make_old_bundle("No.mari");
    // The second rename, which moves the new bundle in, fails; the third rename then restores the
    // old bundle.
    FailingRenames files({ { 2, std::errc::io_error } });
    NoPrivilegedShell shell;
    auto installed = install(m_archive, bundle, files, shell);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(test::read_file(bundle / "nomari"), "old");
    EXPECT_EQ(test::read_file(bundle / "lib/old-only.txt"), "old");
    EXPECT_EQ(names_in(m_apps), std::set<std::string> { "No.mari" });
}

TEST_F(BundleInstaller, KeepsTheBackupWhenTheOldBundleCannotComeBack)
{
    auto bundle = make_old_bundle("No.mari");
    // The restoring rename fails as well, so the bundle's path is left empty.
    FailingRenames files({ { 2, std::errc::io_error }, { 3, std::errc::io_error } });
    NoPrivilegedShell shell;
    auto installed = install(m_archive, bundle, files, shell);
    ASSERT_FALSE(installed.ok());
    EXPECT_FALSE(fs::exists(bundle));
    // The only copy of the program is still on disk, and the error says where.
    auto names = names_in(m_apps);
    ASSERT_EQ(names.size(), 1u);
    // The only other entry in Apps must be the work folder, and the old bundle sits inside it as
    // current_app.
    auto kept = m_apps / *names.begin() / "current_app";
    EXPECT_EQ(test::read_file(kept / "nomari"), "old");
    // The error text contains the backup's full path.
    EXPECT_NE(installed.error().text.find(kept.string()), std::string::npos) << installed.error().text;
}

TEST_F(BundleInstaller, OtherFailuresToMoveAsideChangeNothing)
{
    auto bundle = make_old_bundle("No.mari");
    // The first rename fails with an error other than permission denied. The installer gives up
    // without asking for administrator rights, since NoPrivilegedShell would otherwise fail the
    // test.
    FailingRenames files({ { 1, std::errc::device_or_resource_busy } });
    NoPrivilegedShell shell;
    EXPECT_FALSE(install(m_archive, bundle, files, shell).ok());
    EXPECT_EQ(test::read_file(bundle / "nomari"), "old");
    EXPECT_EQ(names_in(m_apps), std::set<std::string> { "No.mari" });
}

TEST_F(BundleInstaller, AnArchiveWithARefusedEntryLeavesTheBundleAlone)
{
    struct Case {
        char const* name;
        std::vector<ArchiveEntry> entries;
    };
    Case const cases[] = {
        { "a path that leaves the bundle",
            { { Kind::File, "New.app/nomari", "new" }, { Kind::File, "New.app/../../x", "x" } } },
        { "a FIFO", { { Kind::File, "New.app/nomari", "new" }, { Kind::Fifo, "New.app/lib/pipe", "" } } },
        { "a device", { { Kind::File, "New.app/nomari", "new" }, { Kind::CharacterDevice, "New.app/null", "" } } },
        { "a damaged header", { { Kind::File, "New.app/nomari", "new" }, { Kind::File, "New.app/lib/", "x" } } },
    };
    // One bundle serves every case and is compared with a single snapshot, so each refused archive
    // must leave it exactly as it was.
    auto bundle = make_old_bundle("No.mari");
    auto const before = test::folder_snapshot(bundle);
    SystemFileOperations files;
    NoPrivilegedShell shell;
    for (auto const& c : cases) {
        // Each case rewrites the same archive path in the downloads folder.
        auto hostile = test::make_tar_gz_file(m_downloads.path() / "hostile.tar.gz", c.entries);
        EXPECT_FALSE(install(hostile, bundle, files, shell).ok()) << c.name;
        EXPECT_EQ(test::folder_snapshot(bundle), before) << c.name;
        EXPECT_EQ(names_in(m_apps), std::set<std::string> { "No.mari" }) << c.name;
    }
}

// A folder the user may not write: the move aside is refused and the real
// pkexec-based shell runs the moves through a stand-in pkexec on PATH, which
// runs its arguments as they are (this test already runs as root).
class AdministratorFallback : public BundleInstaller {
protected:
    void SetUp() override
    {
        BundleInstaller::SetUp();
        m_saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        m_log = m_tools.path() / "pkexec.log";
        ::setenv("PATH", (m_tools.path().string() + ":" + m_saved_path).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", m_saved_path.c_str(), 1); }

    void install_stand_in_pkexec(std::string const& behaviour)
    {
        m_tools.write_executable("pkexec",
            "#!/bin/sh\n"
            "printf '%s\\n' \"$#\" \"$1\" \"$2\" >> " + test::shell_word(m_log.string()) + "\n" + behaviour);
    }

    // Installs over `bundle` on a file system that refuses the first move
    // into place, which is what sends the installer to pkexec.
    Result<void> install_needing_administrator(fs::path const& bundle)
    {
        // A permission-denied failure on the first rename is what makes the installer turn to the
        // privileged shell.
        FailingRenames files({ { 1, std::errc::permission_denied } });
        auto shell = platform::make_privileged_shell();
        return install(m_archive, bundle, files, *shell);
    }

    test::TempDir m_tools;
    fs::path m_log;
    std::string m_saved_path;
};

TEST_F(AdministratorFallback, MovesTheNewBundleInWhateverTheFolderIsCalled)
{
    install_stand_in_pkexec("[ \"$1\" = /bin/sh ] && [ \"$2\" = -c ] || exit 99\nexec \"$@\"\n");
    // The second name holds quotes, command substitutions, backticks, a semicolon, a backslash and
    // a variable. If any of these reached the shell unquoted, a PWNED file would appear in the
    // working folder or in Apps.
    char const* names[] = {
        "No.mari",
        "No \"ma'ri\" $(touch PWNED) `touch PWNED` ; touch PWNED \\ $HOME 'x' \"",
    };
    for (auto const* name : names) {
        auto bundle = make_old_bundle(name);
        auto installed = install_needing_administrator(bundle);
        ASSERT_TRUE(installed.ok()) << name << ": " << installed.error().text;
        EXPECT_EQ(test::read_file(bundle / "nomari"), "new") << name;
        EXPECT_FALSE(fs::exists(bundle / "lib/old-only.txt")) << name;
        EXPECT_EQ(names_in(m_apps), std::set<std::string> { name });
        EXPECT_FALSE(fs::exists("PWNED"));
        EXPECT_FALSE(fs::exists(m_apps / "PWNED"));
        // Removing the bundle leaves Apps empty for the next name.
        fs::remove_all(bundle);
    }
    // Two lines of three entries each show exactly one pkexec call per install, each with three
    // arguments.
    EXPECT_EQ(test::read_file(m_log), "3\n/bin/sh\n-c\n3\n/bin/sh\n-c\n");
}

TEST_F(AdministratorFallback, ACancelledPromptKeepsTheOldVersion)
{
    // pkexec's status when the user dismisses the authentication dialog.
    install_stand_in_pkexec("exit 126\n");
    auto bundle = make_old_bundle("No.mari");
    auto installed = install_needing_administrator(bundle);
    ASSERT_FALSE(installed.ok());
    // A dismissed prompt gives the same error text as a missing pkexec.
    EXPECT_EQ(installed.error().text, "Failed to move the new app into place");
    EXPECT_EQ(test::read_file(bundle / "nomari"), "old");
    EXPECT_EQ(names_in(m_apps), std::set<std::string> { "No.mari" });
}

TEST_F(AdministratorFallback, NoPkexecOnPathFailsTheSameWay)
{
    ::setenv("PATH", m_tools.path().string().c_str(), 1);
    auto bundle = make_old_bundle("No.mari");
    auto installed = install_needing_administrator(bundle);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().text, "Failed to move the new app into place");
    EXPECT_EQ(test::read_file(bundle / "nomari"), "old");
}

// Runs the command through /bin/sh -c with its text quoted and stderr discarded. It returns
// std::system's raw status, which the tests only compare with 0.
int run_shell(std::string const& command)
{
    return std::system(("/bin/sh -c " + test::shell_word(command) + " 2>/dev/null").c_str());
}

TEST(PrivilegedReplaceCommand, PutsTheOldBundleBackWhenTheNewOneCannotMove)
{
    test::TempDir root;
    // The apostrophe and "$(x)" in the bundle's name test the quoting inside the generated
    // command.
    auto bundle = root.path() / "it's $(x) app";
    fs::create_directory(bundle);
    root.write_file("it's $(x) app/nomari", "old");
    fs::create_directory(root.path() / "backup");
    // Missing, or holding the bundle's own place (a folder cannot move into
    // itself): the first fails before anything moved, the second after the
    // old bundle went aside.
    for (auto const& new_bundle : { root.path() / "no such folder", root.path() }) {
        auto command = privileged_replace_command(bundle, new_bundle, root.path() / "backup" / "current_app");
        EXPECT_NE(run_shell(command), 0) << new_bundle;
        EXPECT_EQ(test::read_file(bundle / "nomari"), "old") << new_bundle;
        // In both cases the backup path is empty afterwards, because the command moves the old
        // bundle back.
        EXPECT_FALSE(fs::exists(root.path() / "backup" / "current_app")) << new_bundle;
    }
}

// The user unpacked the new bundle; once it is in a folder only the
// administrator may write, no user may change it.
TEST(PrivilegedReplaceCommand, GivesTheNewBundleToTheAdministrator)
{
    // Changing a file's owner needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing files to another user needs root";
    constexpr ::uid_t nobody = 65534;
    test::TempDir root;
    auto bundle = root.path() / "No.mari";
    fs::create_directory(bundle);
    root.write_file("No.mari/nomari", "old");
    fs::create_directories(root.path() / "work" / "new");
    auto new_file = root.write_file("work/new/nomari", "new");
    // The new file and its folder start out owned by uid and gid 65534, so the later owner check
    // of 0 shows the command changed them.
    ASSERT_EQ(::chown(new_file.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown((root.path() / "work" / "new").c_str(), nobody, nobody), 0);

    auto command = privileged_replace_command(bundle, root.path() / "work" / "new", root.path() / "work" / "old");
    ASSERT_EQ(run_shell(command), 0);
    EXPECT_EQ(test::read_file(bundle / "nomari"), "new");
    for (auto const& path : { bundle, bundle / "nomari" }) {
        struct ::stat status { };
        ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_uid, 0U) << path;
        EXPECT_EQ(status.st_gid, 0U) << path;
    }
    // The command also removes the old bundle it moved to work/old.
    EXPECT_FALSE(fs::exists(root.path() / "work" / "old"));
}

}
}
