/*
 * Runs one HTTP GET through libcurl under size, stall and redirect rules, and hands the body
 * either to memory or to a file. perform_get checks the first URL, sets up a fresh easy handle and
 * runs it. A Transfer object is passed to libcurl as the data for both the header and the write
 * callbacks. Transfer records Content-Length per response and checks every Location header against
 * the same secure-URL rule. It takes body pieces only from a 2xx response and only while the
 * running total stays within the limit. http_get and http_get_to_file differ only in the sink they
 * pass to perform_get.
 */
#include "update/download.hpp"

#include "net/curl_handles.hpp"
#include "util/c_handle.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace nomari::update {

namespace {

bool is_success(long status)
{
    // Both ends count: 200 and 299 are successes, while 199 and 300 are not.
    return status >= 200 && status <= 299;
}

// Where a Location header leads, resolved against the URL that sent it.
std::optional<std::string> redirect_target(CURL* handle, std::string_view location)
{
    // The effective URL is the address of the response being read, which is the base a relative
    // Location is resolved against.
    char* current = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
    net::CurlUrl url(curl_url());
    if (!url || !current || curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return net::url_part(url.get(), CURLUPART_URL);
}

// Where the body goes; false when it could not be kept.
using BodySink = std::function<bool(char const* data, std::size_t length)>;

// Lives on perform_get's stack for one curl_easy_perform call. libcurl reaches it only through the
// pointer given as header and write data, so it must not move or die before the call returns.
class Transfer {
public:
    Transfer(CURL* handle, BodyObserver const& observer, PlainLoopback plain_loopback, std::uint64_t max_body_bytes,
        BodySink sink)
        : m_handle(handle)
        , m_observer(observer)
        , m_plain_loopback(plain_loopback)
        , m_max_body_bytes(max_body_bytes)
        , m_sink(std::move(sink))
    {
    }

    // libcurl calls this for every header line, including each response's status line. Once a
    // redirect has been refused, every later call also returns 0, so libcurl stops with a write
    // error.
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
    bool too_large() const { return m_too_large; }
    std::optional<Error> const& refused_redirect() const { return m_refused_redirect; }

private:
    // Location is checked before Content-Length, and the status-line test is case-sensitive. A bad
    // length such as "12abc" or "-5" clears the stored value instead of keeping the previous one,
    // because from_chars either fails or stops before the end.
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
        // `name` must be lower case, because only the line is folded. For example,
        // "Content-Length:  42\r\n" matched with "content-length:" gives "42", with the spaces and
        // the line end trimmed.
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
        // Only a 3xx response is followed by libcurl, so a Location on a 200 or 201 response is
        // left alone.
        long status = 0;
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 300 || status > 399)
            return;
        auto target = redirect_target(m_handle, location);
        if (!target) {
            m_refused_redirect = Error { "the update server redirected to an unusable address" };
            return;
        }
        // This applies the same check and the same plain_loopback setting that perform_get applied
        // to the first URL.
        if (auto allowed = require_secure_url(*target, m_plain_loopback); !allowed)
            m_refused_redirect = allowed.error();
    }

    std::size_t take_piece(char const* data, std::size_t length)
    {
        // The status is read once, with the first piece of body; later pieces of the same transfer
        // skip it.
        if (!m_started) {
            long status = 0;
            curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
            if (!is_success(status)) {
                // An error page is not the archive: stop reading it.
                m_refused_status = true;
                // perform_get sees refused_status and returns the status itself rather than
                // libcurl's write error.
                return CURL_WRITEFUNC_ERROR;
            }
            m_started = true;
            if (m_observer.on_started)
                m_observer.on_started(m_content_length);
        }
        // Without a Content-Length libcurl cannot refuse a body up front.
        if (length > m_max_body_bytes - m_received) {
            m_too_large = true;
            return CURL_WRITEFUNC_ERROR;
        }
        m_received += length;
        // A sink that refuses makes libcurl fail with a write error. http_get_to_file then reports
        // its own file error in place of that one.
        if (!m_sink(data, length))
            return CURL_WRITEFUNC_ERROR;
        if (m_observer.on_piece)
            m_observer.on_piece(length);
        return length;
    }

    CURL* m_handle;
    // This is held by reference, so the caller's observer must outlive the Transfer, as
    // perform_get's parameter does.
    BodyObserver const& m_observer;
    std::optional<std::uint64_t> m_content_length;
    PlainLoopback m_plain_loopback;
    std::uint64_t m_max_body_bytes;
    std::uint64_t m_received { 0 };
    BodySink m_sink;
    bool m_started { false };
    bool m_refused_status { false };
    bool m_too_large { false };
    // Set by check_redirect; once set, on_header aborts the transfer and perform_get returns this
    // error first.
    std::optional<Error> m_refused_redirect;
};

// What a failed transfer says: the limits and an early close in words of
// their own, anything else in libcurl's.
Error transfer_error(CURLcode code, Transfer const& transfer, TransferLimits const& limits)
{
    // CURLE_FILESIZE_EXCEEDED comes from an announced Content-Length over
    // CURLOPT_MAXFILESIZE_LARGE, and too_large comes from the running count. Both read the same to
    // the user.
    if (transfer.too_large() || code == CURLE_FILESIZE_EXCEEDED)
        return Error { "the response is larger than the limit of " + std::to_string(limits.max_body_bytes) + " bytes" };
    // Both the low-speed abort and the connect timeout use stall_time, so either one arrives here
    // as the stall message.
    if (code == CURLE_OPERATION_TIMEDOUT)
        return Error { "the transfer stalled: less than " + std::to_string(limits.stall_bytes_per_second)
            + " bytes a second for " + std::to_string(limits.stall_time.count()) + " seconds" };
    if (code == CURLE_PARTIAL_FILE || code == CURLE_GOT_NOTHING)
        return Error { "the server closed the connection before the whole response arrived" };
    return Error { curl_easy_strerror(code) };
}

// Runs the GET and hands a 2xx body to `sink`; the result is the status.
Result<long> perform_get(HttpGetRequest const& request, TransferLimits const& limits, BodyObserver const& observer,
    BodySink sink)
{
    // The first URL is refused before any handle or header is built.
    TRY(require_secure_url(request.url, request.plain_loopback));
    net::CurlEasyHandle handle(curl_easy_init());
    if (!handle)
        return Error { "could not create an HTTP client" };
    std::string accept = "Accept: " + request.accept;
    // The list must stay alive until curl_easy_perform returns, because CURLOPT_HTTPHEADER keeps
    // only the pointer; as a local it does.
    net::CurlHeaderList headers(curl_slist_append(nullptr, accept.c_str()));
    if (!headers)
        return Error { "could not build the request headers" };

    // The first request and every redirect are limited to the same protocols. The host rule for
    // redirects is kept by Transfer::check_redirect.
    char const* protocols = request.plain_loopback == PlainLoopback::Accepted ? "http,https" : "https";
    Transfer transfer(handle.get(), observer, request.plain_loopback, limits.max_body_bytes, std::move(sink));
    CURL* h = handle.get();
    auto const stall_seconds = static_cast<long>(limits.stall_time.count());
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // This keeps libcurl's timeouts from relying on signals.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // This lets libcurl refuse a body whose Content-Length is already over the limit before any of
    // it arrives.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.stall_bytes_per_second));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, stall_seconds);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(h);
    // A refused redirect ends the transfer with a plain write error, so its own reason must be
    // returned before the code is read.
    if (transfer.refused_redirect())
        return *transfer.refused_redirect();
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A non-2xx body refused by take_piece makes the code non-OK. That case is not a failure: the
    // status is returned, and the caller sees that it is outside 2xx.
    if (code != CURLE_OK && !transfer.refused_status())
        return transfer_error(code, transfer, limits);
    return status;
}

using File = util::CHandle<std::FILE, std::fclose>;

}

Result<HttpGetResponse> http_get(HttpGetRequest const& request, TransferLimits const& limits,
    BodyObserver const& observer)
{
    std::vector<std::uint8_t> body;
    // The sink never refuses, so only the size limit bounds how much memory the body takes.
    auto keep = [&body](char const* data, std::size_t length) {
        body.insert(body.end(), data, data + length);
        return true;
    };
    TRY_ASSIGN(auto status, perform_get(request, limits, observer, keep));
    // take_piece refuses a non-2xx body before it reaches the sink, so the body is empty here in
    // any case.
    if (!is_success(status))
        return HttpGetResponse { status, {} };
    return HttpGetResponse { status, std::move(body) };
}

Result<long> http_get_to_file(HttpGetRequest const& request, TransferLimits const& limits,
    std::filesystem::path const& file, BodyObserver const& observer)
{
    // "x": a file that is already there is never written through.
    File out(std::fopen(file.c_str(), "wbx"));
    if (!out)
        return Error { "could not create the download file: " + std::string(std::strerror(errno)) };
    // The write error keeps errno's text from the failing fwrite. perform_get would report only
    // libcurl's generic write error.
    std::optional<Error> write_error;
    auto write = [&](char const* data, std::size_t length) {
        if (std::fwrite(data, 1, length, out.get()) == length)
            return true;
        write_error = Error { "could not write the download file: " + std::string(std::strerror(errno)) };
        return false;
    };
    auto status = perform_get(request, limits, observer, write);
    // A write failure outranks the error that perform_get built from the aborted transfer.
    if (write_error)
        return *write_error;
    if (!status.ok())
        return status;
    // Buffered bytes may still fail to reach the file, and the close done by File's destructor is
    // not checked, so a flush error is caught here.
    if (std::fflush(out.get()) != 0)
        return Error { "could not write the download file: " + std::string(std::strerror(errno)) };
    return status;
}

}
