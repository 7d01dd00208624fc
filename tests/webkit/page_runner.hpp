#pragma once

#include "util/result.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace nomari::test {

// One page to run in a real WebKitGTK web view.
struct PageRunRequest {
    std::string url;
    // From the start of the load to the page's report.
    std::chrono::seconds timeout { 60 };
    int width { 1200 };
    int height { 800 };
    // Where to save a PNG of the web view's visible area once the page has
    // reported, if anywhere.
    std::optional<std::string> snapshot_path;
};

// Shows the page in a window of its own and waits for its one report, the
// text it posts with `window.webkit.messageHandlers.runner.postMessage(...)`.
// Returns that text, or why none came: the display, the load, an HTTP error,
// the web process or the time ran out.
Result<std::string> run_page(PageRunRequest const& request);

}
