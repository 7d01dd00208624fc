#include "update/updater.hpp"

namespace nomari::update {

Result<std::shared_ptr<Updater>> Updater::create(UpdaterConfig, std::string, std::filesystem::path)
{
    return std::shared_ptr<Updater>(new Updater());
}

Result<nlohmann::json> Updater::check()
{
    return Error { "not implemented" };
}

Result<void> Updater::download_and_install(std::uint32_t, ProgressSink const&)
{
    return Error { "not implemented" };
}

std::filesystem::path restart_executable(std::filesystem::path const& running_executable)
{
    return running_executable;
}

}
