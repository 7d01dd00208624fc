#include "app/app_context.hpp"

#include <nomari/build_config.hpp>
#include <nomari/page_source.hpp>

// The icon's bytes lie between this start symbol and the end symbol below, so their difference is
// the span's length.
extern "C" std::uint8_t const nomari_window_icon_rgba[];
extern "C" std::uint8_t const nomari_window_icon_rgba_end[];

namespace nomari::app {

AppContext build_context()
{
    namespace config = build_config;
    std::string const scheme = "nomari";
    std::string const page_origin = scheme + "://localhost";
    // An empty dev server URL selects the embedded page.
    bool const from_dev_server = !config::dev_server_url.empty();

    AppContext context {
        .package = { std::string(config::product_name), std::string(config::version),
            std::string(config::bundle_identifier) },
        .window = {
            .title = std::string(config::product_name),
            .width = 1040,
            .height = 720,
            .start_url = from_dev_server ? std::string(config::dev_server_url) : page_origin + "/index.html",
            .developer_tools = config::developer_tools,
        },
        .scheme = scheme,
        .page_origin = page_origin,
        .extra_allowed_origins = {},
        .updater = {
            .endpoints = { std::string(config::update_manifest_url) },
            .pubkey = std::string(config::update_pubkey),
            .allow_loopback_plain_http = config::allows_loopback_plain_transport,
        },
        .service_origin = std::string(config::service_origin),
        .oauth_client_id = std::string(config::oauth_client_id),
        .google_auth_endpoint = std::string(config::google_auth_endpoint),
        .assets = assets::embedded_asset_table(),
        .permissions = commands::default_permission_table(),
        .window_icon = std::span<std::uint8_t const>(nomari_window_icon_rgba,
            static_cast<std::size_t>(nomari_window_icon_rgba_end - nomari_window_icon_rgba)),
    };
    if (from_dev_server) {
        std::string origin(config::dev_server_url);
        if (origin.ends_with('/'))
            origin.pop_back();
        context.extra_allowed_origins.push_back(origin);
    }
    return context;
}

}
