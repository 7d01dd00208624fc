#include "platform/linux/notification_body_markup.hpp"

namespace nomari::platform::gtk {

std::string body_for_server(std::string_view text, BodyReading reading)
{
    if (reading == BodyReading::PlainText)
        return std::string(text);
    // The markup servers read is a small subset of XML: these three are all
    // it gives a meaning to in text. Quotes mean something only inside a
    // tag, and no tag is left to hold one.
    std::string escaped;
    escaped.reserve(text.size());
    for (char const c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

}
