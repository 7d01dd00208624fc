#pragma once

#include <functional>

namespace nomari::platform::gtk {

// The one way work reaches the GTK main loop: the window, the web view and
// WebKit's request and reply objects may only be touched there. Callable
// from any thread. On the loop's own thread, while the loop runs, `work`
// runs at once; anywhere else it is queued and runs on the loop's next
// turn. Work queued after the loop has ended never runs and is released
// with the main context.
void hand_to_main_loop(std::function<void()> work);

}
