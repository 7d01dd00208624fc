#pragma once

#include "assets/asset_table.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nomari::assets {

struct AssetResponse {
    int status { 200 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Answers one request of the web view for the application's scheme. Unknown
// paths fall back to "index.html", so client-side routes load the page.
AssetResponse answer_asset_request(AssetTable const& table, std::string_view page_origin, std::string_view url);

// The path the request names: query and fragment cut, origin and one
// trailing "/" removed, percent-decoded, "index.html" when empty.
std::string requested_asset_path(std::string_view page_origin, std::string_view url);

}
