// The Apple build's update target. Not compiled on Linux.
#include "update/update_platform.hpp"

namespace nomari::update {

UpdatePlatform UpdatePlatform::current()
{
    return UpdatePlatform { { "darwin-aarch64-app", "darwin-aarch64" }, BundleLayout::MacApplication };
}

}
