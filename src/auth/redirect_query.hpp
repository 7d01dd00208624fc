#pragma once

#include <string>
#include <string_view>

namespace nomari::auth {

// The authorisation code carried by the browser's redirect, taken from the
// request target as sent (path and query). The query runs from the first "?"
// to the next "?" or the end; the first piece named exactly "code" that has
// an "=" supplies the value, percent-decoded ("+" stays "+"), or as it stood
// when the decoded bytes are not UTF-8. Empty when there is no such piece.
// The path, other parameters and Google's `error` are not looked at.
std::string code_from_request_target(std::string_view target);

}
