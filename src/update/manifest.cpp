/*
 * Turns the update manifest JSON into an UpdateManifest and picks the archive entry for this
 * target. parse requires an object and takes the version from "version", or from "name" when
 * "version" is absent or null. It normalises pub_date and keeps either the raw "platforms" object
 * or a top-level url/signature pair, so after a successful parse exactly one of platforms and
 * everywhere is set. select_platform_entry reads only the entry it chooses.
 */
#include "update/manifest.hpp"

#include "update/rfc3339.hpp"
#include "update/update_url.hpp"

namespace nomari::update {

namespace {

using nlohmann::json;

// An absent field and a JSON null both give nothing; any other non-string type, such as {"notes":
// 3}, is an error.
Result<std::optional<std::string>> optional_string(json const& object, char const* name)
{
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::optional<std::string> {};
    if (!it->is_string())
        return Error { std::string("manifest field \"") + name + "\" is not a string" };
    return std::optional<std::string>(it->get<std::string>());
}

Result<PlatformEntry> read_entry(json const& object, std::string const& where)
{
    TRY_ASSIGN(auto url, optional_string(object, "url"));
    TRY_ASSIGN(auto signature, optional_string(object, "signature"));
    // Both fields are required together; the signature text is not checked here but later, by the
    // minisign code.
    if (!url || !signature)
        return Error { where + " needs both \"url\" and \"signature\"" };
    if (!is_absolute_url(*url))
        return Error { where + " has an invalid url: " + *url };
    return PlatformEntry { *url, *signature };
}

}

Result<SemanticVersion> parse_offered_version(std::string_view text)
{
    // Every leading lower-case 'v' is stripped, so "vv1.4.0" gives "1.4.0". "V1.4.0" keeps its 'V'
    // and is left to SemanticVersion::parse.
    while (!text.empty() && text.front() == 'v')
        text.remove_prefix(1);
    return SemanticVersion::parse(text);
}

Result<UpdateManifest> UpdateManifest::parse(json const& document)
{
    if (!document.is_object())
        return Error { "the update manifest is not a JSON object" };
    UpdateManifest manifest;
    manifest.raw = document;

    TRY_ASSIGN(auto version_text, optional_string(document, "version"));
    // The fallback is tried only when "version" is absent or null; a non-string "version" has
    // already failed above.
    if (!version_text) {
        TRY_ASSIGN(version_text, optional_string(document, "name"));
    }
    if (!version_text)
        return Error { "the update manifest has no version" };
    TRY_ASSIGN(manifest.version, parse_offered_version(*version_text));

    TRY_ASSIGN(manifest.notes, optional_string(document, "notes"));
    TRY_ASSIGN(auto pub_date, optional_string(document, "pub_date"));
    if (pub_date) {
        // A pub_date that cannot be normalised rejects the whole manifest, not just the date.
        TRY_ASSIGN(auto normalized, normalize_rfc3339(*pub_date));
        manifest.pub_date = std::move(normalized);
    }

    // A null "platforms" counts as absent, so the manifest is read in the dynamic form.
    if (auto it = document.find("platforms"); it != document.end() && !it->is_null()) {
        if (!it->is_object())
            return Error { "manifest field \"platforms\" is not an object" };
        // The entries are copied unread, so a malformed entry for another target cannot fail this
        // parse.
        manifest.platforms = *it;
    } else {
        TRY_ASSIGN(auto entry, read_entry(document, "a manifest without \"platforms\""));
        manifest.everywhere = std::move(entry);
    }
    return manifest;
}

Result<PlatformEntry> select_platform_entry(UpdateManifest const& manifest, std::vector<std::string> const& target_keys)
{
    // This relies on the manifest coming from parse, which sets everywhere whenever platforms is
    // unset.
    if (!manifest.platforms)
        return *manifest.everywhere;
    // The order of target_keys is the priority. The first key present decides, and a malformed
    // entry there is an error rather than a reason to try the next key.
    for (auto const& key : target_keys) {
        auto it = manifest.platforms->find(key);
        if (it == manifest.platforms->end())
            continue;
        if (!it->is_object())
            return Error { "the manifest entry \"" + key + "\" is not an object" };
        return read_entry(*it, "the manifest entry \"" + key + "\"");
    }
    std::string tried;
    // This joins the keys with ", ", for example "a, b"; an empty target_keys gives "()".
    for (auto const& key : target_keys)
        tried += (tried.empty() ? "" : ", ") + key;
    return Error { "the update manifest has no entry for this platform (" + tried + ")" };
}

}
