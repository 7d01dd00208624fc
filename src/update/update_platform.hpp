#pragma once

#include "update/bundle_layout.hpp"

#include <string>
#include <vector>

namespace nomari::update {

// What differs between the systems the program is built for: the manifest's
// target keys (most specific first) and the bundle layout to replace.
struct UpdatePlatform {
    std::vector<std::string> target_keys;
    BundleLayout bundle_layout;

    // The platform this program was built for; CMake picks the file.
    static UpdatePlatform current();
};

}
