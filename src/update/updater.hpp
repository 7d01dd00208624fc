#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace nomari::update {

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    // Only non-release builds set this: plain http to a loopback host.
    bool allow_loopback_plain_http { false };
};

// Download progress: {"event":"Started",...}, "Progress", "Finished".
using ProgressSink = std::function<void(nlohmann::json const& event)>;

class Updater {
public:
    // Reads and checks the configuration; a rejection is a start-up failure.
    static Result<std::shared_ptr<Updater>> create(UpdaterConfig config, std::string current_version,
        std::filesystem::path running_executable);

    // null when no newer version is offered; otherwise the update as the page
    // sees it, with "rid", the handle to pass to download_and_install.
    Result<nlohmann::json> check();

    Result<void> download_and_install(std::uint32_t rid, ProgressSink const& on_progress);

private:
    Updater() = default;
};

// The executable a restart starts: the new bundle's, found the way the
// platform's bundle layout says, else the running executable's path.
std::filesystem::path restart_executable(std::filesystem::path const& running_executable);

}
