#include "update/download.hpp"

#include "net/curl_handles.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>

namespace nomari::update {

namespace {

bool is_success(long status)
{
    return status >= 200 && status <= 299;
}

// Where a Location header leads, resolved against the URL that sent it.
std::optional<std::string> redirect_target(CURL* handle, std::string_view location)
{
    char* current = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
    net::CurlUrl url(curl_url());
    if (!url || !current || curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return net::url_part(url.get(), CURLUPART_URL);
}

class Transfer {
public:
    Transfer(CURL* handle, BodyObserver const& observer, PlainLoopback plain_loopback)
        : m_handle(handle)
        , m_observer(observer)
        , m_plain_loopback(plain_loopback)
    {
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->read_header(std::string_view(data, size * count));
        // Anything but the length handed in ends the transfer.
        return transfer->m_refused_redirect ? 0 : size * count;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->take_piece(data, size * count);
    }

    bool refused_status() const { return m_refused_status; }
    std::optional<Error> const& refused_redirect() const { return m_refused_redirect; }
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
        if (auto location = header_value(line, "location:")) {
            check_redirect(*location);
            return;
        }
        auto value = header_value(line, "content-length:");
        if (!value)
            return;
        m_content_length.reset();
        std::uint64_t number = 0;
        auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
        if (error == std::errc() && end == value->data() + value->size())
            m_content_length = number;
    }

    // The trimmed value of a header line whose name (lower case, with its
    // colon) is `name`, or nothing for another header.
    static std::optional<std::string_view> header_value(std::string_view line, std::string_view name)
    {
        if (line.size() < name.size())
            return std::nullopt;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
                return std::nullopt;
        }
        auto value = line.substr(name.size());
        auto first = value.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return std::string_view {};
        auto last = value.find_last_not_of(" \t\r\n");
        return value.substr(first, last - first + 1);
    }

    // A redirect must meet the rule the first address met: the redirect
    // protocols alone would let plain http lead from loopback to any host.
    void check_redirect(std::string_view location)
    {
        long status = 0;
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 300 || status > 399)
            return;
        auto target = redirect_target(m_handle, location);
        if (!target) {
            m_refused_redirect = Error { "the update server redirected to an unusable address" };
            return;
        }
        if (auto allowed = require_secure_url(*target, m_plain_loopback); !allowed)
            m_refused_redirect = allowed.error();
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
    PlainLoopback m_plain_loopback;
    bool m_started { false };
    bool m_refused_status { false };
    std::optional<Error> m_refused_redirect;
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
    Transfer transfer(handle.get(), observer, request.plain_loopback);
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
    if (transfer.refused_redirect())
        return *transfer.refused_redirect();
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK && !transfer.refused_status())
        return Error { curl_easy_strerror(code) };
    if (!is_success(status))
        return HttpGetResponse { status, {} };
    return HttpGetResponse { status, std::move(transfer.body()) };
}

}
