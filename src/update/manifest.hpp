#pragma once

#include "update/semver.hpp"
#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace nomari::update {

// Where one archive lies and the base64 text of its minisign signature file.
struct PlatformEntry {
    std::string url;
    std::string signature;
};

// The document at the update manifest URL, as far as the updater reads it.
// NOLINTNEXTLINE(bugprone-exception-escape): the implicit noexcept move is reported for nlohmann::json's own move.
struct UpdateManifest {
    SemanticVersion version;
    std::optional<std::string> notes;
    // Written again in canonical RFC 3339 form.
    std::optional<std::string> pub_date;
    // The static form: target key → raw entry. Only the chosen entry is read.
    std::optional<nlohmann::json> platforms;
    // The dynamic form: one archive for every target.
    std::optional<PlatformEntry> everywhere;
    nlohmann::json raw;

    static Result<UpdateManifest> parse(nlohmann::json const& document);
};

// The entry for this target: in the static form the first key of
// target_keys present in `platforms`, else the dynamic pair.
Result<PlatformEntry> select_platform_entry(UpdateManifest const& manifest,
    std::vector<std::string> const& target_keys);

// "v1.4.0" and "vv1.4.0" read as 1.4.0.
Result<SemanticVersion> parse_offered_version(std::string_view text);

}
