#pragma once

// Plays the user's browser in sign-in tests: visits a URL with libcurl,
// following redirects as a browser does (from the authorisation endpoint to
// the loopback listener), and keeps what the last page answered.

#include "auth/google_login.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nomari::auth {

struct PageVisit {
    std::string error; // libcurl's text when the visit failed
    long status { 0 };
    std::string content_type;
    std::string body;
};

PageVisit visit_page(std::string const& url, std::string const& accept_language = {});

class FakeBrowser {
public:
    explicit FakeBrowser(std::string accept_language = {})
        : m_accept_language(std::move(accept_language))
    {
    }
    ~FakeBrowser();

    // An opener that, like xdg-open, returns at once and lets the browser
    // load the page on its own.
    BrowserOpener opener();

    // Waits for every visit to end, then returns them in the order opened.
    std::vector<PageVisit> finished_visits();

private:
    std::string m_accept_language;
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::vector<PageVisit> m_visits;
};

}
