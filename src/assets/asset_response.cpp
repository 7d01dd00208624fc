/*
 * Maps a URL the web view asks for to an embedded asset. requested_asset_path reduces the URL to a
 * table path. answer_asset_request tries that path and its fallbacks in the AssetTable, then adds
 * CORS and content-type headers.
 */
#include "assets/asset_response.hpp"

#include "assets/content_type.hpp"
#include "util/percent_encoding.hpp"
#include "util/utf8.hpp"

#include <array>

namespace nomari::assets {

std::string requested_asset_path(std::string_view page_origin, std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    // A URL outside the page origin yields an empty path, and so index.html.
    std::string_view path = url.starts_with(page_origin) ? url.substr(page_origin.size()) : std::string_view {};
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = utf8_lossy(percent_decode(path));
    if (decoded.empty())
        return "index.html";
    if (decoded.front() == '/')
        decoded.erase(0, 1);
    return decoded;
}

AssetResponse answer_asset_request(AssetTable const& table, std::string_view page_origin, std::string_view url)
{
    std::string const path = requested_asset_path(page_origin, url);

    // For "chat" the keys tried are "/chat", "/chat.html", "/chat/index.html", then "/index.html".
    std::array<std::string, 4> const candidates = { path, path + ".html", path + "/index.html", "index.html" };
    for (auto const& candidate : candidates) {
        std::string const key = candidate.starts_with('/') ? candidate : "/" + candidate;
        auto bytes = table.lookup(key);
        if (!bytes)
            continue;
        AssetResponse response;
        // Only HTML bodies pass through utf8_lossy; other bytes go out unchanged.
        response.body = key.ends_with(".html") ? utf8_lossy(*bytes) : std::move(*bytes);
        response.headers = {
            { "Access-Control-Allow-Origin", std::string(page_origin) },
            { "Content-Type", content_type_for(path, response.body) },
        };
        return response;
    }

    AssetResponse missing;
    // Reached only when even "/index.html" is absent or fails to decompress.
    missing.status = 500;
    missing.body = "asset not found: " + path;
    missing.headers = {
        { "Access-Control-Allow-Origin", std::string(page_origin) },
        { "Content-Type", "text/plain" },
    };
    return missing;
}

}
