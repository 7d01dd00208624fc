#pragma once

// One JSON request to the service, made with a fresh libcurl client that is
// dropped when the call returns. The reply's status is never looked at: the
// whole body is read and must be JSON, whatever the status says.

#include "util/result.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nomari::service {

// A dead service must not leave the page waiting forever, so every request
// has a limit for connecting and one for the whole exchange. The defaults
// leave room for a slow network.
struct RequestLimits {
    std::chrono::milliseconds connect { std::chrono::seconds(15) };
    std::chrono::milliseconds whole_request { std::chrono::seconds(60) };
};

enum class HttpMethod {
    Get,
    Post,
};

struct JsonRequest {
    HttpMethod method { HttpMethod::Get };
    std::string url;
    // Sent as "Authorization: Bearer <token>" when present, even when empty.
    std::optional<std::string> bearer_token;
    // Sent compactly with the JSON content type when present.
    std::optional<nlohmann::json> body;
};

struct RequestOptions {
    RequestLimits limits;
    // Tests only: a PEM file that replaces the system trust store.
    std::string test_ca_file;
};

// The reply body parsed as JSON, or the client's description of what went
// wrong: a transport failure, a time-out, or a body that is not JSON.
Result<nlohmann::json> send_json_request(JsonRequest const& request, RequestOptions const& options);

}
