#pragma once

// libcurl, opened on the first request rather than at start. Linked into the executable, it and
// the libraries it names (GnuTLS, LDAP, SASL, RTMP, p11-kit) took 5-7 ms of every start before the
// window could begin; opened here by the first request, the session check on a worker thread, they
// load beside the window's start instead of ahead of it.

#include "support/expected.hpp"

#include <curl/curl.h>
#include <memory>

namespace kestrion::curl {

// The functions this program calls, typed from libcurl's own header.
struct Api {
    decltype(&::curl_easy_init) easy_init {};
    decltype(&::curl_easy_cleanup) easy_cleanup {};
    decltype(&::curl_easy_setopt) easy_setopt {};
    decltype(&::curl_easy_getinfo) easy_getinfo {};
    decltype(&::curl_easy_perform) easy_perform {};
    decltype(&::curl_easy_strerror) easy_strerror {};
    decltype(&::curl_slist_append) slist_append {};
    decltype(&::curl_slist_free_all) slist_free_all {};
    decltype(&::curl_mime_init) mime_init {};
    decltype(&::curl_mime_free) mime_free {};
    decltype(&::curl_mime_addpart) mime_addpart {};
    decltype(&::curl_mime_name) mime_name {};
    decltype(&::curl_mime_data) mime_data {};
    decltype(&::curl_mime_filename) mime_filename {};
    decltype(&::curl_mime_type) mime_type {};
    decltype(&::curl_url) url {};
    decltype(&::curl_url_cleanup) url_cleanup {};
    decltype(&::curl_url_set) url_set {};
    decltype(&::curl_url_get) url_get {};
    decltype(&::curl_free) free {};
};

// The library, opened and initialised once for the process; an error saying why when it cannot be.
Result<const Api*> api();

// The library once `api()` has succeeded: for releasing what was made through it.
const Api& loaded();

// Owners of what the library makes, which exists only once `api()` has succeeded.
struct EasyCleanup {
    void operator()(CURL* h) const { loaded().easy_cleanup(h); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { loaded().slist_free_all(l); }
};
struct MimeFree {
    void operator()(curl_mime* m) const { loaded().mime_free(m); }
};
struct UrlCleanup {
    void operator()(CURLU* u) const { loaded().url_cleanup(u); }
};
struct TextFree {
    void operator()(char* p) const { loaded().free(p); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Slist = std::unique_ptr<curl_slist, SlistFree>;
using Mime = std::unique_ptr<curl_mime, MimeFree>;
using Url = std::unique_ptr<CURLU, UrlCleanup>;
using Text = std::unique_ptr<char, TextFree>;

} // namespace kestrion::curl
