#pragma once

namespace nomari::app {

// Assembles the application and hands the main thread to the event loop.
// Never returns: the process ends when the loop does.
[[noreturn]] void run();

}
