/*
 * Tests the updater. They cover which configurations Updater::create accepts, how check reads a
 * manifest from a local HTTP server, a full pack, sign, download, install and restart with the
 * repository's release tool, and that refused, oversized, stalled or cut transfers leave the
 * installed bundle as it was. The UpdaterAgainstServer fixture owns a temporary folder holding a
 * bundle whose executable is a shell script printing its version, a fresh minisign key pair, and a
 * mutex-guarded map of canned responses that the loopback server consults for each request. Tests
 * fill that map with serve before creating an updater. The last tests call http_get directly, one
 * of them against a raw socket server.
 */
#include "nomari/build_config.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"
#include "test_tools.hpp"
#include "update/download.hpp"
#include "update/update_platform.hpp"
#include "update/updater.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace nomari::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::CannedResponse;
using test::RecordedRequest;

// This machine's manifest keys, the bundle's own first: the updater picks
// its entry by them.
std::string const app_key = UpdatePlatform::current().target_keys.front();
// The release tool below gets plain_key as its target, so the end-to-end tests rely on the updater
// accepting this key too. Where the platform has a single key, app_key and plain_key hold the same
// string.
std::string const plain_key = UpdatePlatform::current().target_keys.back();

constexpr char const* running_version = "0.1.14";

// Read once into a function-local static: the base64 text of the repository's sandbox public key
// file, the form a configuration carries.
std::string const& sandbox_key()
{
    static std::string const key = test::base64_encode(test::read_file(test::source_dir() / "tools/sandbox-keys/sandbox-update.pub"));
    return key;
}

TEST(UpdaterConfiguration, AcceptsOneSecureEndpointAndAMinisignKey)
{
    struct Case {
        char const* name;
        std::vector<std::string> endpoints;
        std::string key;
        bool allow_loopback_plain_http;
        std::string version;
        bool accepted;
    };
    std::string const https = "https://updates.example/desktop/latest.json";
    Case const cases[] = {
        { "https", { https }, sandbox_key(), false, running_version, true },
        { "plain http to loopback where allowed", { "http://127.0.0.1:8787/desktop/latest.json" }, sandbox_key(), true,
            running_version, true },
        { "localhost and [::1] too", { "http://[::1]:8787/desktop/latest.json" }, sandbox_key(), true, running_version, true },
        { "plain http to loopback in a release build", { "http://127.0.0.1:8787/desktop/latest.json" }, sandbox_key(),
            false, running_version, false },
        { "plain http to another host", { "http://updates.example/desktop/latest.json" }, sandbox_key(), true,
            running_version, false },
        { "a host name that only starts like loopback", { "http://127.0.0.1.example/desktop/latest.json" }, sandbox_key(),
            true, running_version, false },
        { "a loopback part past 255", { "http://127.0.0.374/desktop/latest.json" }, sandbox_key(), true,
            running_version, false },
        // The resolver would read "08" as a bad octal number and ask DNS.
        { "a loopback part with a leading zero", { "http://127.0.0.08/desktop/latest.json" }, sandbox_key(), true,
            running_version, false },
        { "a short loopback form, which names 127.0.0.1", { "http://127.1:8787/desktop/latest.json" }, sandbox_key(),
            true, running_version, true },
        { "the top of the loopback range", { "http://127.255.255.254/desktop/latest.json" }, sandbox_key(), true,
            running_version, true },
        { "another scheme", { "ftp://updates.example/desktop/latest.json" }, sandbox_key(), true, running_version, false },
        { "no endpoint", {}, sandbox_key(), false, running_version, false },
        { "two endpoints", { https, https }, sandbox_key(), false, running_version, false },
        { "the key line instead of the key file", { https }, "RWQRTqveZnJ14KgcjiIp//KtJiIXq0uAuTohzkj9rn9qLgskSU8OVJ4z",
            false, running_version, false },
        { "no key", { https }, "", false, running_version, false },
        { "a running version that is not semantic", { https }, sandbox_key(), false, "0.1", false },
    };
    // Every case uses the same executable path, so acceptance turns only on the endpoints, key,
    // loopback flag and version.
    for (auto const& c : cases) {
        auto updater = Updater::create({ c.endpoints, c.key, c.allow_loopback_plain_http }, c.version, "/opt/x/nomari");
        EXPECT_EQ(updater.ok(), c.accepted) << c.name << (updater.ok() ? "" : ": " + updater.error().text);
    }
}

TEST(UpdaterConfiguration, TheBuildsOwnSettingsAreAccepted)
{
    // Uses the compiled-in manifest URL, public key and loopback setting, so a build whose own
    // settings create would refuse fails here.
    auto updater = Updater::create({ { std::string(build_config::update_manifest_url) },
                                       std::string(build_config::update_pubkey),
                                       build_config::allows_loopback_plain_transport },
        std::string(build_config::version), "/opt/x/nomari");
    EXPECT_TRUE(updater.ok()) << updater.error().text;
}

// A bundle folder as the packer makes it: an executable script that prints
// its version, and the marker file.
fs::path make_bundle(fs::path const& folder, std::string const& version)
{
    fs::create_directories(folder);
    // The marker holds the bundle identifier and a newline. A marker with another identifier makes
    // check refuse the folder, as OutsideABundleTheCheckFailsWithoutAsking shows.
    test::write_file(folder / ".nomari-bundle", std::string(build_config::bundle_identifier) + "\n");
    auto executable = folder / "nomari";
    test::write_file(executable, "#!/bin/sh\necho " + version + "\n");
    // The owner gets read, write and execute; group and others get execute only. This lets the
    // script run through its path.
    fs::permissions(executable, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return executable;
}

class UpdaterAgainstServer : public ::testing::Test {
protected:
    // The server's handler calls answer on this fixture, so routes set with serve are read while
    // the server is running.
    UpdaterAgainstServer()
        : m_server([this](RecordedRequest const& request) { return answer(request); })
    {
    }

    void SetUp() override
    {
        // Each test starts with the running version's bundle under Apps/No.mari and its own
        // release key pair in the temporary folder.
        m_executable = make_bundle(m_folder.path() / "Apps" / "No.mari", running_version);
        m_keys = test::MinisignKeyPair::generate(m_folder.path(), "release");
    }

    CannedResponse answer(RecordedRequest const& request)
    {
        // The lock pairs with serve, so a lookup never overlaps a route being replaced. A target
        // without a route gets 404.
        std::lock_guard lock(m_mutex);
        auto it = m_routes.find(request.target);
        return it == m_routes.end() ? CannedResponse::text(404, "no such file") : it->second;
    }

    void serve(std::string const& target, CannedResponse response)
    {
        std::lock_guard lock(m_mutex);
        m_routes[target] = std::move(response);
    }

    // Every updater this fixture makes asks for this one path on the test server.
    std::string manifest_url() const { return m_server.origin() + "/desktop/latest.json"; }

    std::shared_ptr<Updater> updater(std::string const& version = running_version, fs::path executable = {},
        UpdateLimits limits = {})
    {
        // Plain http is allowed because the test server listens on loopback. The fixture's own
        // public key is used so that archives signed with m_keys verify.
        auto created = Updater::create({ { manifest_url() }, m_keys.public_key_base64(), true, limits }, version,
            executable.empty() ? m_executable : executable);
        EXPECT_TRUE(created.ok()) << created.error().text;
        return created.value();
    }

    test::TempDir m_folder;
    fs::path m_executable;
    test::MinisignKeyPair m_keys;
    std::mutex m_mutex;
    std::map<std::string, CannedResponse> m_routes;
    // Declared last, so it is built after the mutex and routes its handler uses and destroyed
    // before them.
    test::LoopbackHttpServer m_server;
};

TEST_F(UpdaterAgainstServer, CheckReadsTheManifestAndComparesVersions)
{
    // Only plain_key has an entry, so the check must find its platform under that key. The url and
    // signature are never fetched here.
    json const platforms = { { plain_key, { { "url", "https://downloads.example/a.tar.gz" }, { "signature", "c2ln" } } } };
    struct Case {
        char const* name;
        CannedResponse response;
        std::string running;
        char const* offered; // nullptr: no update; "" : the check fails
    };
    // Adds the shared platforms to each manifest's own fields and serves the result as JSON.
    auto manifest = [&](json fields) {
        fields["platforms"] = platforms;
        return CannedResponse::json(fields.dump());
    };
    Case const cases[] = {
        { "204 means none", CannedResponse::text(204, ""), running_version, nullptr },
        { "server error", CannedResponse::text(500, "oops"), running_version, "" },
        { "not found", CannedResponse::text(404, "no"), running_version, "" },
        { "redirect to a missing file", CannedResponse::redirect("/elsewhere.json"), running_version, "" },
        { "body not JSON", CannedResponse::json("{\"version\":"), running_version, "" },
        { "equal version", manifest({ { "version", running_version } }), running_version, nullptr },
        { "older version", manifest({ { "version", "0.1.9" } }), running_version, nullptr },
        { "beta of the running release", manifest({ { "version", "1.2.0-beta.1" } }), "1.2.0", nullptr },
        { "release over its beta", manifest({ { "version", "1.2.0" } }), "1.2.0-beta.1", "1.2.0" },
        { "v prefix", manifest({ { "version", "v2.0.0" } }), running_version, "2.0.0" },
        { "only other targets",
            CannedResponse::json(json({ { "version", "2.0.0" },
                { "platforms", { { "darwin-aarch64", platforms[plain_key] } } } })
                                     .dump()),
            running_version, "" },
        { "dynamic form without a signature",
            CannedResponse::json(json({ { "version", "2.0.0" }, { "url", "https://downloads.example/a.tar.gz" } }).dump()),
            running_version, "" },
    };
    for (auto const& c : cases) {
        // The route is replaced and a new updater made for each case, so no case sees another's
        // answer.
        serve("/desktop/latest.json", c.response);
        auto result = updater(c.running)->check();
        // A non-empty offered string must be the reported version, an empty one means a failed
        // check, and nullptr means a successful check with no update.
        if (c.offered && *c.offered) {
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().text;
            EXPECT_EQ(result.value()["version"], c.offered) << c.name;
        } else if (c.offered) {
            EXPECT_FALSE(result.ok()) << c.name;
        } else {
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().text;
            EXPECT_TRUE(result.value().is_null()) << c.name;
        }
    }
    auto requests = m_server.requests();
    ASSERT_FALSE(requests.empty());
    // Requests from all cases were recorded. The redirect case also asked for /elsewhere.json,
    // which this filter skips.
    for (auto const& request : requests) {
        if (request.target != "/desktop/latest.json")
            continue;
        // Every manifest request is a GET for JSON with the updater's fixed User-Agent.
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), "nomari-updater/1.0.0");
    }
}

TEST_F(UpdaterAgainstServer, TheUpdateAsThePageSeesIt)
{
    // The version carries a v prefix, pub_date has a fraction with trailing zeros and a zero
    // offset, and the platform is listed under app_key.
    json const document = { { "version", "v0.2.0" }, { "notes", "Faster start" }, { "pub_date", "2024-05-01T10:20:30.500+00:00" },
        { "platforms", { { app_key, { { "url", "https://downloads.example/a.tar.gz" }, { "signature", "c2ln" } } } } } };
    serve("/desktop/latest.json", CannedResponse::json(document.dump()));
    auto the_updater = updater();
    auto first = the_updater->check();
    ASSERT_TRUE(first.ok()) << first.error().text;
    auto update = first.value();
    EXPECT_EQ(update["currentVersion"], running_version);
    // The page's view normalizes: the v is dropped from the version and the date loses the
    // fraction's trailing zeros, with Z for the zero offset. rawJson keeps the document as served.
    EXPECT_EQ(update["version"], "0.2.0");
    EXPECT_EQ(update["date"], "2024-05-01T10:20:30.5Z");
    EXPECT_EQ(update["body"], "Faster start");
    EXPECT_EQ(update["rawJson"], document);
    // rid is the handle that download_and_install takes later.
    ASSERT_TRUE(update["rid"].is_number_unsigned());
    // Each check hands out a handle of its own.
    auto second = the_updater->check();
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.value()["rid"], update["rid"]);

    // A manifest in the flat form, with url and signature at the top and no platforms, notes or
    // pub_date.
    serve("/desktop/latest.json", CannedResponse::json(json({ { "version", "0.2.0" }, { "url", "https://d.example/a" },
                                                                  { "signature", "c2ln" } })
                                                              .dump()));
    auto bare = the_updater->check();
    ASSERT_TRUE(bare.ok()) << bare.error().text;
    // Missing notes and pub_date come out as null, not as empty strings.
    EXPECT_TRUE(bare.value()["date"].is_null());
    EXPECT_TRUE(bare.value()["body"].is_null());
}

TEST_F(UpdaterAgainstServer, OutsideABundleTheCheckFailsWithoutAsking)
{
    serve("/desktop/latest.json", CannedResponse::json(R"({"version":"9.0.0","url":"https://d.example/a","signature":"c2ln"})"));
    auto loose = m_folder.path() / "Downloads";
    fs::create_directories(loose);
    test::write_file(loose / "nomari", "#!/bin/sh\n");
    // The marker names another identifier, so this folder is not taken as the bundle.
    test::write_file(loose / ".nomari-bundle", "com.example.other\n");
    EXPECT_FALSE(updater(running_version, loose / "nomari")->check().ok());
    // The check fails before any network request.
    EXPECT_TRUE(m_server.requests().empty());
}

// Packs a new version with the release tool, serves it, and returns the
// archive's bytes as served.
std::string pack_with_release_tool(fs::path const& work, test::MinisignKeyPair const& keys, std::string const& version,
    std::string const& archive_url, std::vector<std::string> const& extra_options = {})
{
    // The new version is built in its own work folder, away from the installed bundle under Apps.
    auto app = work / "build" / "No.mari";
    make_bundle(app, version);
    fs::remove(app / ".nomari-bundle"); // the packer writes it
    // The manifest lists two targets, plain_key and another platform's, plus the notes the tests
    // check. The archive is written to out as nomari-<version>.tar.gz beside latest.json.
    std::string command = test::shell_word((test::source_dir() / "tools/release/pack-release.sh").string())
        + " --app-dir " + test::shell_word(app.string()) + " --version " + version + " --url "
        + test::shell_word(archive_url) + " --secret-key " + test::shell_word(keys.secret_key_file.string())
        + " --public-key " + test::shell_word(keys.public_key_file.string())
        + " --target " + plain_key + " --target darwin-aarch64 --notes 'New things' --out "
        + test::shell_word((work / "out").string());
    // Extra options are appended unquoted, so each must already be a valid shell word.
    for (auto const& option : extra_options)
        command += " " + option;
    test::run_shell(command + " >/dev/null");
    return test::read_file(work / "out" / ("nomari-" + version + ".tar.gz"));
}

TEST_F(UpdaterAgainstServer, UpdatesEndToEndAndRestartsIntoTheNewVersion)
{
    // Both signature forms the release tool can make must install: the default one and --legacy.
    for (bool legacy : { false, true }) {
        auto work = m_folder.path() / (legacy ? "legacy" : "prehashed");
        // The archive URL points at this server, so the manifest the tool writes sends the
        // download here.
        auto archive_url = m_server.origin() + "/releases/nomari-0.2.0.tar.gz";
        auto archive = pack_with_release_tool(work, m_keys, "0.2.0", archive_url,
            legacy ? std::vector<std::string> { "--legacy" } : std::vector<std::string> {});
        serve("/desktop/latest.json", CannedResponse::json(test::read_file(work / "out/latest.json")));
        serve("/releases/nomari-0.2.0.tar.gz", CannedResponse::text(200, archive, "application/gzip"));

        auto the_updater = updater();
        auto checked = the_updater->check();
        ASSERT_TRUE(checked.ok()) << checked.error().text;
        ASSERT_FALSE(checked.value().is_null());
        EXPECT_EQ(checked.value()["version"], "0.2.0");
        EXPECT_EQ(checked.value()["body"], "New things");

        std::vector<json> events;
        // The rid from this check's result names the update to fetch, and every progress event is
        // collected.
        auto installed = the_updater->download_and_install(checked.value()["rid"].get<std::uint32_t>(),
            [&](json const& event) { events.push_back(event); });
        ASSERT_TRUE(installed.ok()) << installed.error().text;

        // Expected events are at least Started, one Progress and Finished. Started reports the
        // archive's full length, and the Progress chunk lengths must add up to exactly that many
        // bytes.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), json({ { "event", "Started" }, { "data", { { "contentLength", archive.size() } } } }));
        EXPECT_EQ(events.back(), json({ { "event", "Finished" } }));
        std::size_t received = 0;
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i]["event"], "Progress");
            received += events[i]["data"]["chunkLength"].get<std::size_t>();
        }
        EXPECT_EQ(received, archive.size());

        auto requests = m_server.requests();
        // The archive is the last request, fetched as binary with the same User-Agent as the
        // manifest.
        EXPECT_EQ(requests.back().target, "/releases/nomari-0.2.0.tar.gz");
        EXPECT_EQ(requests.back().header("Accept"), "application/octet-stream");
        EXPECT_EQ(requests.back().header("User-Agent"), "nomari-updater/1.0.0");

        // The restart starts the executable at the same path, now the new one.
        auto next = restart_executable(m_executable);
        EXPECT_EQ(next, m_executable);
        // Running the script at that path must print the new version, showing the files on disk
        // were replaced.
        test::run_shell(test::shell_word(next.string()) + " > " + test::shell_word((work / "ran.txt").string()));
        EXPECT_EQ(test::read_file(work / "ran.txt"), "0.2.0\n");
        // The installed bundle again carries the marker with this build's identifier.
        EXPECT_EQ(test::read_file(m_executable.parent_path() / ".nomari-bundle"),
            std::string(build_config::bundle_identifier) + "\n");
        // No work folders left beside the bundle.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_executable.parent_path().parent_path()), fs::directory_iterator()), 1);

        // Put the old version back for the next round.
        fs::remove_all(m_executable.parent_path());
        make_bundle(m_executable.parent_path(), running_version);
    }
}

TEST_F(UpdaterAgainstServer, RefusedDownloadsLeaveTheBundleAlone)
{
    auto archive_url = m_server.origin() + "/releases/nomari-0.2.0.tar.gz";
    // One release, signed with the fixture's key, serves every case, and its manifest is edited
    // for each one.
    auto archive = pack_with_release_tool(m_folder.path() / "release", m_keys, "0.2.0", archive_url);
    auto manifest = json::parse(test::read_file(m_folder.path() / "release/out/latest.json"));
    // A second key pair signs the same archive, giving a well-formed signature from a key the
    // updater does not hold.
    auto stranger = test::MinisignKeyPair::generate(m_folder.path(), "stranger");
    auto archive_file = m_folder.write_file("signed-by-stranger.tar.gz", archive);
    auto stranger_signature = test::minisign_sign(archive_file, stranger, test::SignatureAlgorithm::Prehashed);

    struct Case {
        char const* name;
        CannedResponse archive_response;
        std::string signature;
        char const* error_part;
    };
    std::string const good_signature = manifest["platforms"][plain_key]["signature"];
    auto tampered = archive;
    // Flipping the lowest bit of one byte in the middle keeps the length but breaks the signature.
    tampered[tampered.size() / 2] ^= 1;
    Case const cases[] = {
        { "archive missing", CannedResponse::text(404, "gone"), good_signature, "404" },
        { "server error", CannedResponse::text(503, "busy"), good_signature, "503" },
        { "signed with another key", CannedResponse::text(200, archive, "application/gzip"), stranger_signature, "different key" },
        { "tampered archive", CannedResponse::text(200, tampered, "application/gzip"), good_signature, "signature" },
    };
    for (auto const& c : cases) {
        // Each case writes its signature into the manifest and serves both routes again before a
        // fresh check.
        manifest["platforms"][plain_key]["signature"] = c.signature;
        serve("/desktop/latest.json", CannedResponse::json(manifest.dump()));
        serve("/releases/nomari-0.2.0.tar.gz", c.archive_response);
        auto the_updater = updater();
        auto checked = the_updater->check();
        ASSERT_TRUE(checked.ok()) << c.name << ": " << checked.error().text;
        std::vector<json> events;
        auto installed = the_updater->download_and_install(checked.value()["rid"].get<std::uint32_t>(),
            [&](json const& event) { events.push_back(event); });
        ASSERT_FALSE(installed.ok()) << c.name;
        EXPECT_NE(installed.error().text.find(c.error_part), std::string::npos) << c.name << ": " << installed.error().text;
        // When the server refuses the archive, no progress event is emitted. With a 200, progress
        // may be reported before verification fails.
        if (c.archive_response.status != 200) {
            EXPECT_TRUE(events.empty()) << c.name;
        }
        // The running version's script is unchanged, and Apps holds only the bundle, with no work
        // folder left.
        EXPECT_EQ(test::read_file(m_executable), "#!/bin/sh\necho 0.1.14\n") << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(m_executable.parent_path().parent_path()), fs::directory_iterator()), 1)
            << c.name;
    }
    // A rid that no check handed out is refused, even with no callback given.
    EXPECT_FALSE(updater()->download_and_install(987654, {}).ok());
}

TEST_F(UpdaterAgainstServer, OversizedStalledAndCutTransfersFailCleanly)
{
    auto archive_url = m_server.origin() + "/releases/nomari-0.2.0.tar.gz";
    auto archive = pack_with_release_tool(m_folder.path() / "release", m_keys, "0.2.0", archive_url);
    auto const manifest = test::read_file(m_folder.path() / "release/out/latest.json");
    auto const bundle = m_executable.parent_path();
    // A snapshot of every path and byte in the bundle, compared after each case.
    auto const before = test::folder_snapshot(bundle);

    enum class Stage { Manifest, Archive };
    // Small limits keep the test data small: the padded manifest and an archive of archive_limit +
    // 1 bytes each exceed their stage's limit.
    constexpr std::uint64_t manifest_limit = 4096;
    constexpr std::uint64_t archive_limit = 64 * 1024;
    auto padded_manifest = json::parse(manifest);
    // The notes alone are manifest_limit bytes long, so the whole JSON is larger than the limit.
    padded_manifest["notes"] = std::string(manifest_limit, 'x');
    std::string const oversized_archive(archive_limit + 1, 'x');
    // These helpers each change one canned response: dropping the Content-Length header, stalling
    // after 16 body bytes, or closing the connection after 16 body bytes.
    auto without_length = [](CannedResponse response) {
        response.without_content_length = true;
        return response;
    };
    auto stalled = [](CannedResponse response) {
        response.stall_after_body_bytes = 16;
        return response;
    };
    auto cut = [](CannedResponse response) {
        response.close_after_body_bytes = 16;
        return response;
    };
    struct Case {
        char const* name;
        Stage stage;
        CannedResponse response;
        char const* error;
    };
    auto const big_manifest = CannedResponse::json(padded_manifest.dump());
    auto const big_archive = CannedResponse::text(200, oversized_archive, "application/gzip");
    auto const good_manifest = CannedResponse::json(manifest);
    auto const good_archive = CannedResponse::text(200, archive, "application/gzip");
    std::string const manifest_too_large = "larger than the limit of " + std::to_string(manifest_limit) + " bytes";
    std::string const archive_too_large = "larger than the limit of " + std::to_string(archive_limit) + " bytes";
    char const* const stall = "stalled: less than 1024 bytes a second for 1 seconds";
    char const* const closed = "the server closed the connection before the whole response arrived";
    Case const cases[] = {
        { "manifest over the limit", Stage::Manifest, big_manifest, manifest_too_large.c_str() },
        { "manifest over the limit, no length", Stage::Manifest, without_length(big_manifest), manifest_too_large.c_str() },
        { "manifest stalls", Stage::Manifest, stalled(good_manifest), stall },
        { "manifest cut short", Stage::Manifest, cut(good_manifest), closed },
        { "archive over the limit", Stage::Archive, big_archive, archive_too_large.c_str() },
        { "archive over the limit, no length", Stage::Archive, without_length(big_archive), archive_too_large.c_str() },
        { "archive stalls", Stage::Archive, stalled(good_archive), stall },
        { "archive cut short", Stage::Archive, cut(good_archive), closed },
    };
    for (auto const& c : cases) {
        // Only the stalling transfer gets the short stall time, so that a
        // busy machine cannot make one of the others look stalled.
        UpdateLimits limits;
        // Only the stage under test gets a tighter size limit; the other keeps the UpdateLimits
        // defaults.
        auto& limited = c.stage == Stage::Manifest ? limits.manifest : limits.archive;
        limited.max_body_bytes = c.stage == Stage::Manifest ? manifest_limit : archive_limit;
        if (c.response.stall_after_body_bytes)
            limited.stall_time = std::chrono::seconds(1);
        // In archive cases the manifest is the good one, so the check succeeds and the failure
        // comes from the download. The archive route always gets the case's response, which a
        // failing manifest stage never reaches.
        serve("/desktop/latest.json", c.stage == Stage::Manifest ? c.response : good_manifest);
        serve("/releases/nomari-0.2.0.tar.gz", c.response);

        auto the_updater = updater(running_version, {}, limits);
        auto checked = the_updater->check();
        Result<void> outcome;
        // Each stage must fail with its own prefix. The manifest error is moved into outcome so
        // both stages share the checks that follow.
        if (c.stage == Stage::Manifest) {
            ASSERT_FALSE(checked.ok()) << c.name;
            // rfind with position 0 tests that the text starts with the prefix.
            EXPECT_EQ(checked.error().text.rfind("could not fetch the update manifest: ", 0), 0u) << checked.error().text;
            outcome = Error { checked.error().text };
        } else {
            ASSERT_TRUE(checked.ok()) << c.name << ": " << checked.error().text;
            outcome = the_updater->download_and_install(checked.value()["rid"].get<std::uint32_t>(), {});
            ASSERT_FALSE(outcome.ok()) << c.name;
            EXPECT_EQ(outcome.error().text.rfind("could not download the update: ", 0), 0u) << outcome.error().text;
        }
        EXPECT_NE(outcome.error().text.find(c.error), std::string::npos) << c.name << ": " << outcome.error().text;
        // The bundle must match the snapshot byte for byte after every kind of failure.
        EXPECT_EQ(test::folder_snapshot(bundle), before) << c.name;
        // No work folder left beside the bundle.
        EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1) << c.name;
    }

    // An archive of exactly the limit's size is not too large, announced or not.
    for (bool announced : { true, false }) {
        UpdateLimits limits;
        // The limit equals the archive's size, so the body fits exactly, with or without a
        // Content-Length header.
        limits.archive.max_body_bytes = archive.size();
        serve("/desktop/latest.json", good_manifest);
        serve("/releases/nomari-0.2.0.tar.gz", announced ? good_archive : without_length(good_archive));
        auto the_updater = updater(running_version, {}, limits);
        auto checked = the_updater->check();
        ASSERT_TRUE(checked.ok()) << checked.error().text;
        auto installed = the_updater->download_and_install(checked.value()["rid"].get<std::uint32_t>(), {});
        ASSERT_TRUE(installed.ok()) << installed.error().text;
        EXPECT_EQ(test::read_file(m_executable), "#!/bin/sh\necho 0.2.0\n");
        // Puts the old bundle back so the next round has an update to install.
        fs::remove_all(bundle);
        make_bundle(bundle, running_version);
    }
}

// Answers one connection with `reply` verbatim and closes it; for replies
// the ordinary test server will not produce (no Content-Length at all).
class RawReplyServer {
public:
    explicit RawReplyServer(std::string reply)
    {
        // Binds to port 0 on the loopback address, so the system picks a free port that
        // getsockname then reports.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread serves one connection: it reads until the blank line ending the headers,
        // sends the reply and closes. Closing is what ends a body sent without Content-Length.
        m_thread = std::thread([this, reply = std::move(reply)] {
            int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            char buffer[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(connection);
        });
    }
    // Shutting the listener down lets an accept still waiting return, so join does not hang when
    // no client connected.
    ~RawReplyServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    // The path is irrelevant, since the thread sends the same reply whatever is asked.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/a.tar.gz"; }

private:
    int m_listener { -1 };
    unsigned short m_port { 0 };
    std::thread m_thread;
};

TEST(Download, StartedCarriesNullWithoutAContentLength)
{
    // HTTP/1.0 with no Content-Length, so the body is whatever arrives before the server closes.
    RawReplyServer server("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\nabcdef");
    std::vector<std::optional<std::uint64_t>> started;
    std::size_t received = 0;
    // The two callbacks record the length announced at the start and sum each piece received.
    auto response = http_get({ server.url(), "application/octet-stream", "t/1", PlainLoopback::Accepted },
        UpdateLimits {}.archive,
        { [&](std::optional<std::uint64_t> length) { started.push_back(length); },
            [&](std::size_t piece) { received += piece; } });
    ASSERT_TRUE(response.ok()) << response.error().text;
    EXPECT_EQ(std::string(response.value().body.begin(), response.value().body.end()), "abcdef");
    ASSERT_EQ(started.size(), 1u);
    // With no length announced, started gets exactly one call with an empty optional.
    EXPECT_FALSE(started.front().has_value());
    EXPECT_EQ(received, 6u);
}

TEST(Download, FollowsRedirectsOnlyWhereTheFirstAddressCouldGo)
{
    struct Case {
        char const* location;
        bool followed;
    };
    // Plain http is for loopback hosts only, after a redirect too. (Were the
    // refused redirect followed, the name would not resolve: another error.)
    Case const cases[] = {
        { "/elsewhere.tar.gz", true },
        { "http://localhost:{port}/elsewhere.tar.gz", true },
        { "http://updates.example/archive.tar.gz", false },
    };
    for (auto const& c : cases) {
        // The handler is built before the server's port is known, so it reads the port through
        // this shared string, filled in once origin is available.
        auto port = std::make_shared<std::string>();
        test::LoopbackHttpServer server([&c, port](RecordedRequest const& request) {
            if (request.target == "/elsewhere.tar.gz")
                return CannedResponse::text(200, "archive");
            std::string location = c.location;
            if (auto at = location.find("{port}"); at != std::string::npos)
                location.replace(at, 6, *port);
            return CannedResponse::redirect(location);
        });
        *port = server.origin().substr(server.origin().rfind(':') + 1);
        auto response = http_get({ server.origin() + "/a", "application/octet-stream", "t/1", PlainLoopback::Accepted },
            UpdateLimits {}.archive);
        if (c.followed) {
            ASSERT_TRUE(response.ok()) << c.location << ": " << response.error().text;
            EXPECT_EQ(std::string(response.value().body.begin(), response.value().body.end()), "archive");
        } else {
            ASSERT_FALSE(response.ok()) << c.location;
            // The exact text shows the redirect was refused for its scheme, not by a failed name
            // lookup.
            EXPECT_EQ(response.error().text, std::string("the update address must use https: ") + c.location);
        }
    }
}

TEST(Download, RefusesPlainHttpWhereOnlyHttpsIsAllowed)
{
    test::LoopbackHttpServer server([](RecordedRequest const&) { return CannedResponse::text(200, "x"); });
    // PlainLoopback::Refused rejects http even to a loopback host, and the server records no
    // request.
    auto response = http_get({ server.origin() + "/a", "application/octet-stream", "t/1", PlainLoopback::Refused },
        UpdateLimits {}.archive);
    EXPECT_FALSE(response.ok());
    EXPECT_TRUE(server.requests().empty());
}

}
}
