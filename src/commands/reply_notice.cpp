/*
 * Validates the arguments of the notice commands. Each field is a bounded UTF-8 string without
 * control characters; fields are read in the order conversation id, title, body, and the first
 * failure is returned. extract_line makes every check, and the two public functions differ only in
 * which fields and limits they ask for.
 */
#include "commands/reply_notice.hpp"

#include "commands/arguments.hpp"
#include "util/utf8.hpp"

#include <algorithm>

namespace nomari::commands {

namespace {

enum class Emptiness { Allowed, Refused };

bool is_control_character(char byte)
{
    auto const value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7f;
}

// One string argument that the desktop shows or hands back: bounded, valid
// UTF-8 and on one line. A NUL in particular would cut the text short on its
// way into C strings.
Result<std::string> extract_line(nlohmann::json const& arguments, std::string_view command, std::string_view name,
    std::size_t max_bytes, Emptiness emptiness)
{
    TRY_ASSIGN(std::string text, extract_string_argument(arguments, command, name));
    std::string const prefix = "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: ";
    if (text.size() > max_bytes)
        return Error { prefix + "longer than " + std::to_string(max_bytes) + " bytes" };
    // Emptiness is tested after length and only where refused, so only the title must be
    // non-empty; the body and the conversation id may be empty.
    if (emptiness == Emptiness::Refused && text.empty())
        return Error { prefix + "must not be empty" };
    if (!is_valid_utf8(text))
        return Error { prefix + "not UTF-8 text" };
    // Rejects bytes below 0x20 and the byte 0x7f, which covers NUL, tabs and line breaks. Bytes
    // inside multi-byte UTF-8 sequences are 0x80 or above and pass.
    if (std::any_of(text.begin(), text.end(), is_control_character))
        return Error { prefix + "holds a control character" };
    return text;
}

}

Result<ReplyNotice> extract_reply_notice(nlohmann::json const& arguments, std::string_view command)
{
    TRY_ASSIGN(std::string conversation_id, extract_conversation_id(arguments, command));
    TRY_ASSIGN(std::string title,
        extract_line(arguments, command, "title", max_notice_title_bytes, Emptiness::Refused));
    TRY_ASSIGN(std::string body, extract_line(arguments, command, "body", max_notice_body_bytes, Emptiness::Allowed));
    return ReplyNotice { std::move(conversation_id), std::move(title), std::move(body) };
}

Result<std::string> extract_conversation_id(nlohmann::json const& arguments, std::string_view command)
{
    return extract_line(arguments, command, "conversationId", max_conversation_id_bytes, Emptiness::Allowed);
}

}
