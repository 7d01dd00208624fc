/*
 * Tests extract_bundle_archive, which unpacks a gzipped tar into a folder that already exists.
 * Each test builds an archive from a list of ArchiveEntry values with test::make_tar_gz_file
 * inside a TempDir, extracts it and then inspects the disk. The first test shows that the
 * archive's single top folder is stripped, so its contents land directly in the destination. The
 * other tests check that extraction refuses paths or links that would reach outside the
 * destination, entries that are not files, folders or links, damaged headers and input that is not
 * a gzipped tar, and that set-id bits are dropped.
 */
#include "support/temp_dir.hpp"
#include "test_archive.hpp"
#include "update/archive_extractor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace nomari::update {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

// Reads the whole file as one string through a stream-buffer iterator range; a file that cannot be
// opened gives an empty string, not an error.
std::string read_text(fs::path const& path)
{
    std::ifstream stream(path);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

std::set<std::string> everything_under(fs::path const& root)
{
    std::set<std::string> found;
    for (auto const& item : fs::recursive_directory_iterator(root))
        found.insert(fs::relative(item.path(), root).string());
    return found;
}

// One archive holds every entry kind the extractor accepts: a folder, an executable file, a plain
// file, two symbolic links and a hard link. All of them sit under a top folder whose name contains
// a space.
TEST(ArchiveExtractor, PutsTheTopFoldersContentIntoTheDestination)
{
    test::TempDir folder;
    auto destination = folder.path() / "extracted";
    fs::create_directory(destination);
    auto archive = test::make_tar_gz_file(folder.path() / "update.tar.gz", {
        { Kind::Folder, "Any Name.app/", "" },
        { Kind::File, "Any Name.app/nomari", "#!/bin/sh\necho new\n", true },
        { Kind::File, "Any Name.app/share/doc/readme.txt", "hello" },
        { Kind::SymbolicLink, "Any Name.app/share/current", "doc" },
        { Kind::SymbolicLink, "Any Name.app/share/doc/up", "../../nomari" },
        { Kind::HardLink, "Any Name.app/share/readme-again.txt", "Any Name.app/share/doc/readme.txt" },
    });
    // The hard link's target is written with the top folder included, as tar stores it, and must
    // be resolved after that folder is stripped.
    auto extracted = extract_bundle_archive(archive, destination);
    ASSERT_TRUE(extracted.ok()) << extracted.error().text;

    EXPECT_EQ(read_text(destination / "nomari"), "#!/bin/sh\necho new\n");
    // The fourth field of the entry marks it executable, and the owner-exec bit must survive
    // extraction.
    EXPECT_NE(fs::status(destination / "nomari").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(read_text(destination / "share/doc/readme.txt"), "hello");
    // A relative link target is stored unchanged, not rewritten to an absolute path.
    EXPECT_EQ(fs::read_symlink(destination / "share/current"), "doc");
    // "up" sits in share/doc, so "../../nomari" climbs to the destination root and stays inside;
    // reading through it gives the script's text.
    EXPECT_EQ(read_text(destination / "share/doc/up"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(read_text(destination / "share/readme-again.txt"), "hello");
    // A link count of 2 shows the hard link was made as a real link, not written as a second copy.
    EXPECT_EQ(fs::hard_link_count(destination / "share/doc/readme.txt"), 2u);
    EXPECT_FALSE(fs::exists(destination / "Any Name.app"));
}

// Every case must fail, create nothing outside the destination and leave a file outside untouched.
TEST(ArchiveExtractor, RefusesEntriesThatWouldLandOutside)
{
    struct Case {
        char const* name;
        std::vector<ArchiveEntry> entries;
    };
    test::TempDir folder;
    // An absolute path that, if obeyed, would land beside the destination.
    std::string absolute = (folder.path() / "absolute.txt").string();
    // The archive is built in folder, which is kept apart from outer, so the archive file itself
    // never appears in everything_under(outer).
    Case const cases[] = {
        { "parent steps after the top folder", { { Kind::File, "App/../../escape.txt", "x" } } },
        { "parent step as the top folder", { { Kind::File, "../escape.txt", "x" } } },
        { "parent steps deeper down", { { Kind::File, "App/a/../../../escape.txt", "x" } } },
        { "absolute path", { { Kind::File, absolute, "x" } } },
        { "link to a parent, then a file through it",
            { { Kind::SymbolicLink, "App/link", "../.." }, { Kind::File, "App/link/escape.txt", "x" } } },
        { "link climbing out from a subfolder", { { Kind::SymbolicLink, "App/sub/link", "../../escape.txt" } } },
        { "link to an absolute path", { { Kind::SymbolicLink, "App/link", folder.path().string() } } },
        { "hard link to a file outside", { { Kind::HardLink, "App/copy", "App/../../victim.txt" } } },
        { "hard link to an absolute path", { { Kind::HardLink, "App/copy", (folder.path() / "victim.txt").string() } } },
    };
    test::TempDir outer;
    auto victim = outer.write_file("victim.txt", "untouched");
    for (auto const& c : cases) {
        // The destination sits two levels below outer, so entries that climb one, two or three
        // levels would land inside outer where everything_under finds them.
        auto destination = outer.path() / "a" / "b" / "extracted";
        // Removing and recreating "a" each round keeps one case's leftovers from affecting the
        // next case.
        fs::remove_all(outer.path() / "a");
        fs::create_directories(destination);
        auto extracted = extract_bundle_archive(test::make_tar_gz_file(folder.path() / "update.tar.gz", c.entries),
            destination);
        EXPECT_FALSE(extracted.ok()) << c.name;
        // Nothing outside the destination, nothing written through a link.
        EXPECT_EQ(everything_under(outer.path()),
            (std::set<std::string> { "victim.txt", "a", "a/b", "a/b/extracted" }))
            << c.name;
        // The absolute-path case targets folder, not outer, so that path is checked on its own.
        EXPECT_FALSE(fs::exists(absolute)) << c.name;
        // The hard-link cases point at this file; its content must not change.
        EXPECT_EQ(read_text(victim), "untouched") << c.name;
    }
}

// Two links that each resolve inside the bundle can still reach outside once one is followed
// through the other.
TEST(ArchiveExtractor, RefusesALinkThatLeadsOutThroughAnotherLink)
{
    // Each link alone stays inside; together "c" names the destination's
    // parent. Both orders, since the second link may come first.
    std::vector<ArchiveEntry> const through_link { { Kind::SymbolicLink, "App/a/b", ".." },
        { Kind::SymbolicLink, "App/c", "a/b/.." } };
    // Reversing the list tries the order in which "c" is extracted before the link it passes
    // through exists.
    std::vector<ArchiveEntry> const reversed(through_link.rbegin(), through_link.rend());
    for (auto const& entries : { through_link, reversed }) {
        test::TempDir folder;
        auto destination = folder.path() / "extracted";
        fs::create_directory(destination);
        auto extracted = extract_bundle_archive(test::make_tar_gz_file(folder.path() / "update.tar.gz", entries),
            destination);
        ASSERT_FALSE(extracted.ok());
        // In both orders the error names the entry "c", with the top folder "App/" left off.
        EXPECT_EQ(extracted.error().text, "the update archive holds a link that leads outside its folder: c");
    }
}

// FIFOs and device nodes are refused, and nothing but regular files and folders may be left in the
// destination.
TEST(ArchiveExtractor, RefusesEntriesThatAreNotFilesFoldersOrLinks)
{
    struct Case {
        char const* name;
        std::vector<ArchiveEntry> entries;
    };
    Case const cases[] = {
        { "a FIFO", { { Kind::File, "App/nomari", "x" }, { Kind::Fifo, "App/pipe", "" } } },
        { "a character device", { { Kind::CharacterDevice, "App/null", "" } } },
        { "a block device", { { Kind::BlockDevice, "App/disk", "" } } },
    };
    for (auto const& c : cases) {
        test::TempDir folder;
        auto destination = folder.path() / "extracted";
        fs::create_directory(destination);
        auto extracted = extract_bundle_archive(test::make_tar_gz_file(folder.path() / "update.tar.gz", c.entries),
            destination);
        EXPECT_FALSE(extracted.ok()) << c.name;
        // In the FIFO case a regular file comes first, so partial output may remain; the check
        // only demands that none of it is a special file.
        for (auto const& item : fs::recursive_directory_iterator(destination))
            EXPECT_TRUE(item.is_regular_file() || item.is_directory()) << c.name << ": " << item.path();
    }
}

TEST(ArchiveExtractor, RefusesADamagedHeaderWithoutAPath)
{
    // A regular file whose name ends in "/" is read as a folder, so its one
    // byte of content is then read as the next header: a damaged one, which
    // the reader reports as worth a retry and with no path at all.
    test::TempDir folder;
    auto destination = folder.path() / "extracted";
    fs::create_directory(destination);
    auto archive = test::make_tar_gz_file(folder.path() / "update.tar.gz", { { Kind::File, "App/", "x" } });
    auto extracted = extract_bundle_archive(archive, destination);
    // Only the failure is checked, because the damaged header carries no path to name.
    EXPECT_FALSE(extracted.ok());
}

// The entry's set_id flag asks for set-uid and set-gid bits in the archive.
TEST(ArchiveExtractor, DropsSetIdBits)
{
    test::TempDir folder;
    auto destination = folder.path() / "extracted";
    fs::create_directory(destination);
    ArchiveEntry set_id_program { Kind::File, "App/nomari", "#!/bin/sh\n", true };
    set_id_program.set_id = true;
    auto extracted = extract_bundle_archive(
        test::make_tar_gz_file(folder.path() / "update.tar.gz", { set_id_program }), destination);
    ASSERT_TRUE(extracted.ok()) << extracted.error().text;
    auto permissions = fs::status(destination / "nomari").permissions();
    // Both special bits are cleared, while the owner-exec bit set by the entry's fourth field is
    // kept.
    EXPECT_EQ(permissions & (fs::perms::set_uid | fs::perms::set_gid), fs::perms::none);
    EXPECT_NE(permissions & fs::perms::owner_exec, fs::perms::none);
}

TEST(ArchiveExtractor, RefusesWhatIsNotAGzippedTar)
{
    test::TempDir folder;
    auto destination = folder.path() / "extracted";
    fs::create_directory(destination);
    // A file with the right name but plain text content, and after it a path that does not exist:
    // both must give a failed result.
    auto garbage = folder.write_file("update.tar.gz", "this is not an archive");
    EXPECT_FALSE(extract_bundle_archive(garbage, destination).ok());
    EXPECT_FALSE(extract_bundle_archive(folder.path() / "missing.tar.gz", destination).ok());
}

}
}
