#include "update/download.hpp"

#include "net/curl_handles.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>

namespace nomari::update {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

class Transfer {
public:
    Transfer(CURL* handle, BodyObserver const& observer)
        : m_handle(handle)
        , m_observer(observer)
    {
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self)
    {
        static_cast<Transfer*>(self)->read_header(std::string_view(data, size * count));
        return size * count;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->take_piece(data, size * count);
    }

    bool refused_status() const { return m_refused_status; }
    std::vector<std::uint8_t>& body() { return m_body; }

private:
    void read_header(std::string_view line)
    {
        // A new status line starts a new response (after a redirect): forget
        // the previous response's headers.
        if (line.rfind("HTTP/", 0) == 0) {
            m_content_length.reset();
            return;
        }
        constexpr std::string_view name = "content-length:";
        if (line.size() < name.size())
            return;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
                return;
        }
        auto value = line.substr(name.size());
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        m_content_length.reset();
        if (first == std::string_view::npos)
            return;
        value = value.substr(first, last - first + 1);
        std::uint64_t number = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error == std::errc() && end == value.data() + value.size())
            m_content_length = number;
    }

    std::size_t take_piece(char const* data, std::size_t length)
    {
        if (!m_started) {
            long status = 0;
            curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
            if (!is_success(status)) {
                // An error page is not the archive: stop reading it.
                m_refused_status = true;
                return CURL_WRITEFUNC_ERROR;
            }
            m_started = true;
            if (m_observer.on_started)
                m_observer.on_started(m_content_length);
        }
        m_body.insert(m_body.end(), data, data + length);
        if (m_observer.on_piece)
            m_observer.on_piece(length);
        return length;
    }

    CURL* m_handle;
    BodyObserver const& m_observer;
    std::optional<std::uint64_t> m_content_length;
    std::vector<std::uint8_t> m_body;
    bool m_started { false };
    bool m_refused_status { false };
};

}

Result<HttpGetResponse> http_get(HttpGetRequest const& request, BodyObserver const& observer)
{
    TRY(require_secure_url(request.url, request.plain_loopback));
    net::CurlEasyHandle handle(curl_easy_init());
    if (!handle)
        return Error { "could not create an HTTP client" };
    std::string accept = "Accept: " + request.accept;
    net::CurlHeaderList headers(curl_slist_append(nullptr, accept.c_str()));
    if (!headers)
        return Error { "could not build the request headers" };

    char const* protocols = request.plain_loopback == PlainLoopback::Accepted ? "http,https" : "https";
    Transfer transfer(handle.get(), observer);
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK && !transfer.refused_status())
        return Error { curl_easy_strerror(code) };
    if (!is_success(status))
        return HttpGetResponse { status, {} };
    return HttpGetResponse { status, std::move(transfer.body()) };
}

}
