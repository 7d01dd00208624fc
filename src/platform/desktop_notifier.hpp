#pragma once

#include <string>

namespace nomari::platform {

// One notice for the desktop's notification area.
struct DesktopNotification {
    // A notice posted with the id of one still shown replaces it.
    std::string id;
    std::string title;
    std::string body;
    // Handed back to the shell's activation handler when the user activates
    // the notice (clicks it).
    std::string activation_target;
};

// Posts and withdraws the program's notices on the desktop. Only the event
// loop's thread uses it. Where the desktop has no notification service the
// notices go nowhere and nothing fails: a missing notice is no reason to
// trouble the user.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void post(DesktopNotification const& notification) = 0;
    virtual void withdraw(std::string const& id) = 0;
};

}
