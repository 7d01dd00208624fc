#pragma once

// The one-shot HTTP listener that receives the browser's redirect after
// consent. It is bound to 127.0.0.1 on a port the system picks, answers
// exactly one HTTP request with the completion page and hands the
// authorisation code found in that request to the waiting sign-in.

#include "util/result.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace nomari::auth {

class LoopbackListener {
public:
    // Resolves "127.0.0.1:0" and listens there; fails with the system's
    // description.
    static Result<LoopbackListener> open();

    LoopbackListener(LoopbackListener&&) noexcept;
    LoopbackListener& operator=(LoopbackListener&&) noexcept;
    ~LoopbackListener();

    // The port the system chose; "loopback 주소 실패" when the bound address
    // cannot be read.
    Result<unsigned short> port() const;

    // Blocks until the first complete HTTP request arrives on any connection,
    // answers it with the completion page (status 200, HTML in UTF-8), and
    // only then delivers the code (empty when the request carried none).
    // Connections that close without a request, such as a browser's
    // speculative pre-connections, are dropped and waiting goes on. When the
    // listener itself stops receiving, or `lifetime` has passed, it returns
    // without delivering, which breaks the promise. This is a thread's body.
    void answer_one_request(std::promise<std::string> code_channel, std::chrono::steady_clock::duration lifetime) &&;

private:
    struct State;
    explicit LoopbackListener(std::unique_ptr<State>);
    std::unique_ptr<State> m_state;
};

// Moves the listener onto a detached thread of its own running
// answer_one_request. The sign-in keeps no handle on it: a listener whose
// attempt is over still answers its one request, then ends, or ends on its
// own once `lifetime` has passed.
Result<void> start_listener_thread(LoopbackListener listener, std::promise<std::string> code_channel,
    std::chrono::steady_clock::duration lifetime);

}
