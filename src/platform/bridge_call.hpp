#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace nomari::platform {

// One call of a native command from a page. It is answered exactly once,
// from any thread; the answer reaches the page on the window's own loop.
// A call dropped without an answer is rejected, so no page promise hangs.
class BridgeCall {
public:
    virtual ~BridgeCall() = default;

    virtual std::string const& command() const = 0;
    virtual nlohmann::json const& arguments() const = 0;
    // The label of the window whose page made the call.
    virtual std::string const& window_label() const = 0;
    // Whether the calling page is the program's own, served from memory.
    virtual bool from_local_page() const = 0;

    virtual void resolve(nlohmann::json const& value) = 0;
    virtual void reject(std::string const& text) = 0;
};

}
