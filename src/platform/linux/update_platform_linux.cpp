/*
 * Builds this Linux build's update target keys from the CPU it was compiled for, with bundles laid
 * out as a marked folder.
 */
#include "update/update_platform.hpp"

namespace nomari::update {

namespace {

constexpr char const* architecture_name()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#else
#    error "unknown architecture: name its update target key here"
#endif
}

}

UpdatePlatform UpdatePlatform::current()
{
    std::string key = std::string("linux-") + architecture_name();
    // On x86_64 the keys are "linux-x86_64-app" and "linux-x86_64".
    return UpdatePlatform { { key + "-app", key }, BundleLayout::MarkedFolder };
}

}
