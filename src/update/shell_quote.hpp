#pragma once

#include <string>
#include <string_view>

namespace nomari::update {

// One POSIX shell word holding `text` exactly: single quotes, with each
// single quote written as '\''. Nothing inside single quotes is special, so
// no character of the text can end the quoting.
inline std::string shell_quote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}
