/*
 * Checks the `text` argument of a clipboard copy call and returns it unchanged, or returns an
 * error whose text names the command and the argument.
 */
#include "commands/clipboard_text.hpp"

#include "commands/arguments.hpp"
#include "util/utf8.hpp"

namespace nomari::commands {

Result<std::string> extract_clipboard_text(nlohmann::json const& arguments, std::string_view command)
{
    TRY_ASSIGN(std::string text, extract_string_argument(arguments, command, "text"));
    std::string const prefix = "invalid args `text` for command `" + std::string(command) + "`: ";
    // Length is tested first, so oversized text fails on its size even when it is also invalid
    // UTF-8.
    if (text.size() > max_clipboard_text_bytes)
        return Error { prefix + "longer than " + std::to_string(max_clipboard_text_bytes) + " bytes" };
    if (!is_valid_utf8(text))
        return Error { prefix + "not UTF-8 text" };
    if (text.find('\0') != std::string::npos)
        return Error { prefix + "holds a NUL character" };
    return text;
}

}
