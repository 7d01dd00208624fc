// The update manifest as the update server sends it: JSON text, read into
// the version, notes, date and the archive entry for this platform.

#include "fuzz_check.hpp"
#include "update/manifest.hpp"
#include "update/rfc3339.hpp"
#include "update/update_platform.hpp"
#include "update/update_url.hpp"

#include <cstddef>
#include <cstdint>

using nomari::update::UpdateManifest;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;

    // A manifest of any shape is an error value, never an exception.
    auto manifest = UpdateManifest::parse(document);
    if (!manifest)
        return 0;
    auto const& read = manifest.value();
    FUZZ_CHECK(read.raw == document);
    FUZZ_CHECK(read.platforms.has_value() != read.everywhere.has_value());

    auto const version = read.version.to_string();
    auto version_again = nomari::update::SemanticVersion::parse(version);
    FUZZ_CHECK(version_again.ok() && nomari::update::compare(version_again.value(), read.version) == 0);
    if (read.pub_date) {
        auto date_again = nomari::update::normalize_rfc3339(*read.pub_date);
        FUZZ_CHECK(date_again.ok() && date_again.value() == *read.pub_date);
    }

    // The entry the updater would download is an absolute URL with its signature.
    auto const target_keys = nomari::update::UpdatePlatform::current().target_keys;
    auto entry = nomari::update::select_platform_entry(read, target_keys);
    if (entry)
        FUZZ_CHECK(nomari::update::is_absolute_url(entry.value().url));
    return 0;
}
