/*
 * Runs the self-update in three steps. create checks the configuration once. check fetches and
 * parses the manifest, then stores the chosen platform entry under a numeric handle.
 * download_and_install looks that handle up, downloads the archive into a fresh work folder,
 * verifies its minisign signature and only then installs. Callers must pass back the "rid" that
 * check returned; m_handles_mutex guards the handle map, and m_install_mutex runs one install at a
 * time.
 */
#include "update/updater.hpp"

#include "nomari/build_config.hpp"
#include "platform/privileged_shell.hpp"
#include "update/bundle_installer.hpp"
#include "update/download.hpp"
#include "update/file_operations.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/update_platform.hpp"
#include "update/work_folder.hpp"

namespace nomari::update {

using nlohmann::json;

// Held through a shared_ptr to const, so a lookup can copy it out and keep using it after the
// mutex is released.
struct Updater::PendingUpdate {
    PlatformEntry entry;
};

Updater::Updater() = default;
Updater::~Updater() = default;

Result<std::shared_ptr<Updater>> Updater::create(UpdaterConfig config, std::string const& current_version,
    std::filesystem::path const& running_executable)
{
    // Zero endpoints and several endpoints are both refused; only the front one is used.
    if (config.endpoints.size() != 1)
        return Error { "the updater needs exactly one endpoint, got " + std::to_string(config.endpoints.size()) };
    auto plain = config.allow_loopback_plain_http ? PlainLoopback::Accepted : PlainLoopback::Refused;
    // Checking the endpoint here makes a bad address fail at start-up, not at the first check.
    TRY(require_secure_url(config.endpoints.front(), plain));
    TRY_ASSIGN(auto key, MinisignPublicKey::decode(config.pubkey));
    TRY_ASSIGN(auto version, SemanticVersion::parse(current_version));

    auto platform = UpdatePlatform::current();
    // Uses new rather than make_shared because the constructor is private.
    std::shared_ptr<Updater> updater(new Updater());
    updater->m_endpoint = config.endpoints.front();
    updater->m_key = key;
    updater->m_allow_loopback_plain_http = config.allow_loopback_plain_http;
    updater->m_limits = config.limits;
    updater->m_current_version = std::move(version);
    updater->m_target_keys = platform.target_keys;
    // May be empty; check and download_and_install then return an error.
    updater->m_bundle = find_current_bundle(running_executable, platform.bundle_layout,
        build_config::bundle_identifier);
    updater->m_files = std::make_unique<SystemFileOperations>();
    updater->m_privileged_shell = platform::make_privileged_shell();
    return updater;
}

Result<json> Updater::check()
{
    // Without a bundle there is nothing an update could safely replace.
    if (!m_bundle)
        return Error { "the running program is not inside an application bundle, so it cannot update itself" };

    auto plain = m_allow_loopback_plain_http ? PlainLoopback::Accepted : PlainLoopback::Refused;
    // The size and stall limits for the response come from m_limits.manifest.
    auto fetched = http_get({ m_endpoint, "application/json", user_agent, plain }, m_limits.manifest);
    if (!fetched.ok())
        return Error { "could not fetch the update manifest: " + fetched.error().text };
    auto const& response = fetched.value();
    if (response.status < 200 || response.status > 299)
        return Error { "the update server answered with status " + std::to_string(response.status) };
    // 204 means there is no update; any other 2xx status must carry a manifest body.
    if (response.status == 204)
        return json(nullptr);

    // Parses without exceptions: malformed JSON gives a discarded value instead of throwing.
    auto document = json::parse(response.body.begin(), response.body.end(), nullptr, false);
    if (document.is_discarded())
        return Error { "the update manifest is not JSON" };
    TRY_ASSIGN(auto manifest, UpdateManifest::parse(document));
    // Only a strictly newer version counts; an equal or older one gives null.
    if (!(m_current_version < manifest.version))
        return json(nullptr);
    TRY_ASSIGN(auto entry, select_platform_entry(manifest, m_target_keys));

    std::uint32_t handle = 0;
    {
        std::lock_guard lock(m_handles_mutex);
        // Handles start at 1 and grow with every offered update, so each check gets a new rid even
        // for the same version.
        handle = m_next_handle++;
        m_handles.emplace(handle, std::make_shared<PendingUpdate const>(PendingUpdate { std::move(entry) }));
    }
    json update = json::object();
    update["rid"] = handle;
    update["currentVersion"] = m_current_version.to_string();
    update["version"] = manifest.version.to_string();
    update["date"] = manifest.pub_date ? json(*manifest.pub_date) : json(nullptr);
    update["body"] = manifest.notes ? json(*manifest.notes) : json(nullptr);
    update["rawJson"] = manifest.raw;
    return update;
}

Result<void> Updater::download_and_install(std::uint32_t rid, ProgressSink const& on_progress)
{
    std::shared_ptr<PendingUpdate const> update;
    {
        std::lock_guard lock(m_handles_mutex);
        auto it = m_handles.find(rid);
        if (it == m_handles.end())
            return Error { "unknown update handle " + std::to_string(rid) };
        // Copied under the lock, so the entry stays alive during the download without holding
        // m_handles_mutex.
        update = it->second;
    }
    if (!m_bundle)
        return Error { "the running program is not inside an application bundle, so it cannot update itself" };
    // Held until return, across the download, the verification and the install.
    std::lock_guard install_lock(m_install_mutex);

    auto send = [&](json const& event) {
        if (on_progress)
            on_progress(event);
    };
    // The callbacks capture `send` by reference; they are only called inside http_get_to_file
    // below, while it is in scope.
    BodyObserver observer {
        [&](std::optional<std::uint64_t> length) {
            send({ { "event", "Started" },
                { "data", { { "contentLength", length ? json(*length) : json(nullptr) } } } });
        },
        [&](std::size_t piece) {
            send({ { "event", "Progress" }, { "data", { { "chunkLength", piece } } } });
        },
    };
    // Everything from here on happens in the work folder, which goes away
    // with everything in it however this ends; the bundle changes only once
    // the signature holds.
    TRY_ASSIGN(auto work, UpdateWorkFolder::create(*m_bundle));
    auto plain = m_allow_loopback_plain_http ? PlainLoopback::Accepted : PlainLoopback::Refused;
    auto status = http_get_to_file({ update->entry.url, "application/octet-stream", user_agent, plain },
        m_limits.archive, work.archive_file(), observer);
    if (!status.ok())
        return Error { "could not download the update: " + status.error().text };
    // On a non-2xx status the partial file goes away with the work folder.
    if (status.value() < 200 || status.value() > 299)
        return Error { "the update download failed with status " + std::to_string(status.value()) };
    // Finished is sent before verification, so a signature failure can still follow a Finished
    // event.
    send({ { "event", "Finished" } });

    // A failed signature returns here, before install_bundle, and the bundle stays untouched.
    TRY(verify_minisign_file(work.archive_file(), update->entry.signature, m_key));
    return install_bundle(work.archive_file(), work, *m_bundle, *m_files, *m_privileged_shell);
}

}
