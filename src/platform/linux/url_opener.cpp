#include "platform/process_launcher.hpp"

namespace nomari::platform {

// The desktop's own choice of browser, through the freedesktop.org opener.
std::string url_opener_program()
{
    return "xdg-open";
}

}
