// The server is the ground truth of many other tests, so its own promises are
// checked here with libcurl as an independent client.

#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace nomari::test {
namespace {

// Status stays 0 when no response head arrived.
struct CurlOutcome {
    CURLcode code;
    long status;
    std::string body;
};

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Returning the full byte count tells libcurl every byte was taken; anything else aborts the
// transfer.
size_t append_to_string(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Each call uses a fresh handle, so no connection is reused; every request carries X-Probe: One, a
// non-empty post_body makes it a POST, and ca_file becomes the only trust anchor.
CurlOutcome fetch(std::string const& url, std::string const& post_body = {}, std::string const& ca_file = {})
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(curl_slist_append(nullptr, "X-Probe: One"));
    CurlOutcome outcome {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which matters with the client thread below.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &outcome.body);
    if (!post_body.empty())
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post_body.c_str());
    if (!ca_file.empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca_file.c_str());
    outcome.code = curl_easy_perform(curl.get());
    // Read even after a failure, for tests that check a partial reply.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &outcome.status);
    return outcome;
}

TEST(LoopbackHttpServer, RecordsRequestsAndAnswersThroughTheHandler)
{
    LoopbackHttpServer server([](RecordedRequest const& request) {
        return CannedResponse::json(R"({"seen":")" + request.target + "\"}", 201);
    });

    auto outcome = fetch(server.origin() + "/a/b?c=d", "payload");

    EXPECT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(outcome.status, 201);
    EXPECT_EQ(outcome.body, R"({"seen":"/a/b?c=d"})");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/a/b?c=d");
    EXPECT_EQ(requests[0].body, "payload");
    // Lowercase lookup checks the case-insensitive match against the "X-Probe" curl sent.
    EXPECT_EQ(requests[0].header("x-probe"), "One");
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

TEST(LoopbackHttpServer, SpeaksTlsWithATestCertificate)
{
    auto identity = make_loopback_tls_identity();
    TempDir folder;
    auto ca_file = folder.write_file("ca.pem", identity.certificate_pem);
    LoopbackHttpServer server([](RecordedRequest const&) { return CannedResponse::json("{}"); }, identity);
    // rfind at position 0 is a starts-with test.
    ASSERT_EQ(server.origin().rfind("https://127.0.0.1:", 0), 0u);

    EXPECT_EQ(fetch(server.origin() + "/", {}, ca_file.string()).code, CURLE_OK);
    // Without the certificate among its trust anchors the client must refuse.
    EXPECT_EQ(fetch(server.origin() + "/").code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(LoopbackHttpServer, CutsARepliesBodyShort)
{
    LoopbackHttpServer server([](RecordedRequest const&) {
        auto response = CannedResponse::text(200, std::string(1000, 'x'));
        // The head announces 1000 bytes and only 10 follow, which curl reports as a partial file.
        response.close_after_body_bytes = 10;
        return response;
    });

    auto outcome = fetch(server.origin() + "/file");

    EXPECT_EQ(outcome.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(outcome.body, std::string(10, 'x'));
}

TEST(LoopbackHttpServer, HeldRequestEndsWhenTheServerStops)
{
    LoopbackHttpServer server([](RecordedRequest const&) { return CannedResponse::hold_forever(); });
    CurlOutcome outcome {};
    // fetch blocks until the server stops, so it runs on its own thread.
    std::thread client([&] { outcome = fetch(server.origin() + "/slow"); });

    // Ensures the request is held before stop(), so the test shows stop ending a held connection.
    ASSERT_TRUE(server.wait_for_requests(1));
    server.stop();
    client.join();

    EXPECT_NE(outcome.code, CURLE_OK);
    // No reply head or body was ever written.
    EXPECT_EQ(outcome.body, "");
}

}
}
