#pragma once

#include <functional>
#include <memory>

namespace nomari::platform {

enum class SystemEventKind {
    // The machine has resumed from sleep.
    Woke,
    // The system's network came or went, or its reach changed.
    NetworkChanged,
};

struct SystemEvent {
    SystemEventKind kind;
    // For NetworkChanged: whether the system has a network route.
    bool network_available { false };
};

using SystemEventHandler = std::function<void(SystemEvent const& event)>;

// Watches the machine for what a long-lived connection has to react to:
// waking from sleep and the network changing. Where the system cannot say
// (no system bus, no login manager), that event simply never comes. A
// network change is reported once its signals have settled and only when
// the state differs from the one reported last, so a busy monitor does not
// flood the handler. Created, used and destroyed on the event loop's
// thread; the handler runs there too. Watching stops on destruction.
class SystemEventWatcher {
public:
    static std::unique_ptr<SystemEventWatcher> start(SystemEventHandler handler);
    virtual ~SystemEventWatcher() = default;
};

}
