#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace nomari::platform {

enum class ColorScheme { Light, Dark };

// The name the page knows a scheme by: "light" or "dark".
constexpr std::string_view color_scheme_name(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? "dark" : "light";
}

using ColorSchemeHandler = std::function<void(ColorScheme scheme)>;

// Follows whether the desktop asks applications for a light or a dark look.
// The desktop's own setting decides where it has one; where it has none,
// or cannot be asked, the toolkit's theme does; failing both, light. The
// first reading is asynchronous, so the scheme is "known" only once it is
// in. Created, used and destroyed on the event loop's thread; the handlers
// run there too. Watching stops on destruction.
class ColorSchemeWatcher {
public:
    // `on_change` hears the first reading and then every change of the
    // resulting scheme (never the same scheme twice in a row).
    static std::unique_ptr<ColorSchemeWatcher> start(ColorSchemeHandler on_change);
    virtual ~ColorSchemeWatcher() = default;

    // Calls `answer` with the scheme once it is known: at once when the
    // first reading is in, otherwise as soon as it is.
    virtual void when_known(ColorSchemeHandler answer) = 0;
};

}
