#include "account/service_http.hpp"

#include "support/settings.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace kestrion {

namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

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

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user)
{
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

} // namespace

std::string form_urlencode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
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
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return make_error("could not create an HTTP client");
    std::unique_ptr<curl_slist, SlistFree> headers;
    for (auto& [name, value] : request.headers) {
        auto line = name + ": " + value;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next)
            return make_error("could not build the request headers");
        (void)headers.release();
        headers.reset(next);
    }
    ServiceResponse response;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds_setting("webServiceConnectTimeoutSeconds", 10));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, seconds_setting("webServiceTimeoutSeconds", 30));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    const std::string empty;
    const std::string& body = request.body ? *request.body : empty;
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        return make_error(curl_easy_strerror(rc));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.content_type = type;
    return response;
}

} // namespace kestrion
