#pragma once

// A small libcurl client: one easy handle per request, no retries, no shell, no cookies.
#include "support/expected.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrion::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body. Without a content type the part carries none.
struct FormPart {
    std::string name;
    std::string data;
    std::optional<std::string> filename;
    std::optional<std::string> content_type;
};

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    std::vector<FormPart> form; // sent as multipart/form-data when not empty
    std::chrono::milliseconds timeout { 0 }; // total time limit; 0 means none
    std::chrono::milliseconds connect_timeout { 0 }; // 0: libcurl's default
    bool follow_redirects = true;
    // Schemes allowed for the request and for redirects (curl's protocol list syntax).
    std::string protocols = "http,https";
    std::string redirect_protocols = "http,https";

    // Streaming: called once when the final answer's head has arrived (or at its first body
    // byte), before any body byte is delivered; false stops the transfer without reading the body.
    std::function<bool(long status, std::optional<std::uint64_t> content_length)> on_response;
    // Streaming: receives the body piece by piece instead of Response::body; false fails the
    // transfer.
    std::function<bool(std::string_view piece)> on_data;
};

struct Response {
    long status = 0;
    std::string status_line; // e.g. "HTTP/1.1 404 Not Found", without line end
    Headers headers;
    std::string body; // empty when streamed or stopped
    std::optional<std::uint64_t> content_length;
    bool stopped = false; // on_response asked to stop
};

// Performs the request. The error is the transfer's failure description; a stop asked by
// on_response is a success with `stopped` set.
Result<Response> perform(const Request& request);

inline bool is_success(long status) { return status >= 200 && status <= 299; }

// The standard reason phrase of an HTTP status code, empty when it has none.
std::string_view reason_phrase(long status);
// "404 Not Found"; "599 <unknown status code>" for codes without a phrase.
std::string status_display(long status);

// RFC 3986 reference resolution of `reference` against the absolute URL `base`.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);
// True when `url` parses as an absolute URL with scheme and host.
bool is_absolute_url(std::string_view url);

struct UrlParts {
    std::string scheme; // lower case
    std::string host; // without brackets for IPv6
};
Result<UrlParts> parse_url(std::string_view url);

// Percent-encodes everything except RFC 3986 unreserved characters, so the text stays one
// path segment.
std::string encode_path_segment(std::string_view text);

} // namespace kestrion::http
