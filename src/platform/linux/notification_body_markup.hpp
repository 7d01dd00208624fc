#pragma once

#include <string>
#include <string_view>

namespace nomari::platform::gtk {

// How a notification server reads a notice's body: as plain text, or as
// markup (a server that does says so with the "body-markup" capability).
enum class BodyReading { PlainText, Markup };

// The body to hand a server that reads bodies as `reading` says, so that it
// shows `text` exactly as written: where the server reads markup, the
// characters markup gives a meaning to are written as entities.
std::string body_for_server(std::string_view text, BodyReading reading);

}
