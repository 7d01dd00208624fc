#pragma once

#include "assets/asset_table.hpp"
#include "commands/permission_table.hpp"
#include "update/updater.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace nomari::app {

struct WindowConfig {
    std::string title;
    int width;
    int height;
    // Where the window loads the page from.
    std::string start_url;
    bool developer_tools;
};

struct PackageInfo {
    std::string product_name;
    std::string version;
    std::string bundle_identifier;
};

// Everything the build fixes, materialised once at start-up and never
// changed afterwards.
struct AppContext {
    PackageInfo package;
    WindowConfig window;
    // The page's URL scheme and its origin, "<scheme>://localhost".
    std::string scheme;
    std::string page_origin;
    // Origins other than the page's that the window may show (dev server).
    std::vector<std::string> extra_allowed_origins;
    update::UpdaterConfig updater;
    std::string service_origin;
    std::string oauth_client_id;
    std::string google_auth_endpoint;
    assets::AssetTable assets;
    commands::PermissionTable permissions;
    // 32x32 8-bit RGBA, decoded from the first PNG icon at build time.
    std::span<std::uint8_t const> window_icon;
};

AppContext build_context();

}
