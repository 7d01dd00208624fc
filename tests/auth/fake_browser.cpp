/*
 * Acts as a browser for sign-in tests. visit_page makes one blocking libcurl GET that follows
 * redirects and gathers the body, status, content type and error text; FakeBrowser's opener starts
 * a thread for each URL and stores its PageVisit in a slot reserved when it was opened.
 * finished_visits joins those threads and returns a copy of the visits, and the destructor calls
 * it, so no thread outlives the object.
 */
#include "fake_browser.hpp"

#include <curl/curl.h>

#include <memory>

namespace nomari::auth {

namespace {

// Returns the byte count it was given so libcurl continues; a smaller count would make libcurl
// abort the transfer.
size_t append_to_string(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}

PageVisit visit_page(std::string const& url, std::string const& accept_language)
{
    // Both handles are freed on every return path, and the header list stays alive until the
    // transfer is done.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    if (!accept_language.empty())
        headers.reset(curl_slist_append(nullptr, ("Accept-Language: " + accept_language).c_str()));
    PageVisit visit;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // libcurl's timeouts otherwise rely on signals, which do not suit the threads FakeBrowser runs
    // visits on.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    // Bounds each visit so that finished_visits and the destructor cannot wait forever on a join.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &visit.body);
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        visit.error = error_buffer[0] ? error_buffer : "visit failed";
    // Read even after a failure; it stays 0 when no response arrived.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &visit.status);
    char* content_type = nullptr;
    // The string belongs to the handle, so it is copied before the handle is freed on return.
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type)
        visit.content_type = content_type;
    return visit;
}

FakeBrowser::~FakeBrowser()
{
    finished_visits();
}

BrowserOpener FakeBrowser::opener()
{
    return [this](std::string const& url) -> Result<void> {
        std::lock_guard lock(m_mutex);
        // The slot is reserved under the lock before the thread starts, so visits keep their
        // opening order however the threads finish.
        auto index = m_visits.size();
        m_visits.emplace_back();
        // url is copied into the thread because the caller's string may be gone once the opener
        // returns.
        m_threads.emplace_back([this, url, index] {
            auto visit = visit_page(url, m_accept_language);
            std::lock_guard lock(m_mutex);
            m_visits[index] = std::move(visit);
        });
        return {};
    };
}

std::vector<PageVisit> FakeBrowser::finished_visits()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // The threads are taken out under the lock and joined without it, since each thread needs
        // the mutex to store its visit.
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
    std::lock_guard lock(m_mutex);
    return m_visits;
}

}
