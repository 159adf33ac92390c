#include "shell/probe.hpp"

#include <curl/curl.h>

#include <memory>

namespace kestrion {

namespace {
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct HeadState {
    bool complete = false;
    long last_status = 0;
};

// Stops the transfer once a full response head (status line through blank line) arrived, so a
// slow body does not count against the limit.
size_t on_header(char* data, size_t size, size_t n, void* user)
{
    auto* st = static_cast<HeadState*>(user);
    size_t len = size * n;
    std::string_view line(data, len);
    if (line.starts_with("HTTP/"))
        st->last_status = 1;
    if ((line == "\r\n" || line == "\n") && st->last_status) {
        st->complete = true;
        return 0;
    }
    return len;
}

size_t drop_body(char*, size_t, size_t, void*) { return 0; }
} // namespace

bool proxy_request(const std::string& url, long timeout_ms)
{
    static const bool init = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!init)
        return false;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return false;
    HeadState st;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &st);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, drop_body);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    CURLcode rc = curl_easy_perform(curl.get());
    if (rc == CURLE_OK)
        return true;
    long code = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    // Aborting on purpose after the head (or at the first body byte) still means an answer came.
    return st.complete || code > 0;
}

} // namespace kestrion
