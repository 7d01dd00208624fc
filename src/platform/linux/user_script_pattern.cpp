#include "platform/linux/user_script_pattern.hpp"

namespace nomari::platform::gtk {

std::string user_script_pattern(std::string const& origin)
{
    std::string pattern = origin;
    auto const authority = origin.find("://");
    if (authority != std::string::npos) {
        // An IPv6 host holds colons of its own: the port comes after its bracket.
        auto host_end = authority + 3;
        if (host_end < origin.size() && origin[host_end] == '[')
            host_end = origin.find(']', host_end);
        if (host_end != std::string::npos) {
            if (auto const port = origin.find(':', host_end); port != std::string::npos)
                pattern.erase(port);
        }
    }
    return pattern + "/*";
}

}
