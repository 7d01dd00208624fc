#pragma once

#include "nomari/build_config.hpp"
#include "update/download.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace nomari::platform {
class PrivilegedShell;
}

namespace nomari::update {

class FileOperations;

// What the update server may send: the build's settings, unless a test asks
// for less.
struct UpdateLimits {
    static constexpr auto stall_time = std::chrono::seconds(
        static_cast<std::chrono::seconds::rep>(build_config::update_stall_seconds));

    TransferLimits manifest { build_config::update_max_manifest_bytes, build_config::update_stall_bytes_per_second,
        stall_time };
    TransferLimits archive { build_config::update_max_archive_bytes, build_config::update_stall_bytes_per_second,
        stall_time };
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    // Only non-release builds set this: plain http to a loopback host.
    bool allow_loopback_plain_http { false };
    UpdateLimits limits {};
};

// Download progress: {"event":"Started",...}, "Progress", "Finished".
using ProgressSink = std::function<void(nlohmann::json const& event)>;

class Updater {
public:
    // Reads and checks the configuration; a rejection is a start-up failure.
    static Result<std::shared_ptr<Updater>> create(UpdaterConfig config, std::string const& current_version,
        std::filesystem::path const& running_executable);

    ~Updater();

    // null when no newer version is offered; otherwise the update as the page
    // sees it, with "rid", the handle to pass to download_and_install.
    Result<nlohmann::json> check();

    Result<void> download_and_install(std::uint32_t rid, ProgressSink const& on_progress);

    // Names the updater and its version in every request's User-Agent.
    static constexpr char const* user_agent = "nomari-updater/1.0.0";

private:
    struct PendingUpdate;

    Updater();

    std::string m_endpoint;
    MinisignPublicKey m_key;
    bool m_allow_loopback_plain_http { false };
    UpdateLimits m_limits;
    SemanticVersion m_current_version;
    std::vector<std::string> m_target_keys;
    // Nothing when the program does not run from a bundle it may replace.
    std::optional<std::filesystem::path> m_bundle;
    std::unique_ptr<FileOperations> m_files;
    std::unique_ptr<platform::PrivilegedShell> m_privileged_shell;

    // Checks and installs run on several worker threads.
    std::mutex m_handles_mutex;
    std::uint32_t m_next_handle { 1 };
    std::map<std::uint32_t, std::shared_ptr<PendingUpdate const>> m_handles;
    // One installation at a time: two would move the same bundle.
    std::mutex m_install_mutex;
};

// The executable a restart starts: the new bundle's, found the way the
// platform's bundle layout says, else the running executable's path.
std::filesystem::path restart_executable(std::filesystem::path const& running_executable);

}
