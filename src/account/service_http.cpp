/*
 * Turns a service request into one HTTP exchange and reduces the answer to status, content type
 * and body, with helpers that build form-encoded text. An HTTP error status still counts as an
 * answer; only a failed exchange becomes an error.
 */
#include "account/service_http.hpp"

#include "support/settings.hpp"

#include "support/http_client.hpp"

#include <strings.h>

namespace kestrion {

namespace {

    // Text that is no number, is out of range or is not positive gives the fallback: "" and "-5"
    // do, while "30s" counts as 30 because stol stops at the first non-digit.
    long seconds_setting(const char* key, long fallback)
    {
        auto text = Settings::get().text(key);
        try {
            long v = std::stol(text);
            return v > 0 ? v : fallback;
        } catch (...) {
            return fallback;
        }
    }

} // namespace

std::string form_urlencode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned, or c >> 4 could be negative for non-ASCII text. "a b&é" in UTF-8
    // becomes "a+b%26%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string form_encode(const FormPairs& pairs)
{
    std::string out;
    for (auto& [k, v] : pairs) {
        if (!out.empty())
            out += '&';
        out += form_urlencode(k) + "=" + form_urlencode(v);
    }
    return out;
}

Result<ServiceResponse> send_service_request(const ServiceRequest& request)
{
    http::Request req;
    req.method = request.method;
    req.url = request.url;
    req.headers = request.headers;
    // A body is passed on for POST only; with other methods request.body is ignored.
    if (request.method == "POST")
        req.body = request.body.value_or("");
    req.follow_redirects = false;
    req.connect_timeout = std::chrono::seconds(seconds_setting("webServiceConnectTimeoutSeconds", 10));
    req.timeout = std::chrono::seconds(seconds_setting("webServiceTimeoutSeconds", 30));
    auto answer = http::perform(req);
    if (!answer)
        return make_error(answer.error());
    ServiceResponse response;
    response.status = answer->status;
    response.body = std::move(answer->body);
    // The last Content-Type header wins, as libcurl reports it.
    for (auto& [name, value] : answer->headers)
        if (strcasecmp(name.c_str(), "Content-Type") == 0)
            response.content_type = value;
    return response;
}

} // namespace kestrion
