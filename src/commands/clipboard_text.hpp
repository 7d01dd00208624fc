#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nomari::commands {

// A code block or a whole reply is far below this; more is a page that
// misbehaves, and the desktop's clipboard is no place to park it.
inline constexpr std::size_t max_clipboard_text_bytes = std::size_t { 1024 } * 1024;

// `text` of a `copy_text` call: a string of UTF-8 text of at most
// max_clipboard_text_bytes, without NUL (the clipboard takes a C string, so
// a NUL would cut the copy short without a word). Line breaks and tabs are
// the point of copying code and pass as they are. The failure names the
// command and the argument.
Result<std::string> extract_clipboard_text(nlohmann::json const& arguments, std::string_view command);

}
