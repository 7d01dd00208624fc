#pragma once

namespace nomari::app {

enum class StartWindow { Shown, Hidden };

// Assembles the application and hands the main thread to the event loop.
// With StartWindow::Hidden the window is created but not shown until the
// application is activated again. Never returns: the process ends when the
// loop does.
[[noreturn]] void run(StartWindow start_window);

}
