/*
 * Opens libcurl at run time and gathers its entry points into one table of function pointers. The
 * first api() call runs open_library() and keeps the outcome, success or error, for later callers.
 * The table is built in a local copy and stored in the shared one only after libcurl has started,
 * so the pointers reached through loaded() are null until api() has succeeded.
 */
#include "support/curl_api.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

namespace kestrion::curl {

namespace {

    // The name libcurl's runtime package installs; the major version has not moved since 2006.
    constexpr const char* library_name = "libcurl.so.4";

    Api library;

    template<typename Fn> bool resolve(void* handle, const char* name, Fn& out)
    {
        out = reinterpret_cast<Fn>(dlsym(handle, name));
        return out != nullptr;
    }

    Result<const Api*> open_library()
    {
        // RTLD_NOW binds the symbols at load, so an unresolved one fails here and not in the
        // middle of a request.
        void* handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return make_error(fmt::format("the HTTP library could not be loaded: {}", dlerror()));
        Api a;
        const char* missing = nullptr;
        // Once one name is missing the rest are skipped, so the error names the first absent
        // function.
        auto need = [&](const char* name, auto& fn) {
            if (!missing && !resolve(handle, name, fn))
                missing = name;
        };
        need("curl_easy_init", a.easy_init);
        need("curl_easy_cleanup", a.easy_cleanup);
        need("curl_easy_setopt", a.easy_setopt);
        need("curl_easy_getinfo", a.easy_getinfo);
        need("curl_easy_perform", a.easy_perform);
        need("curl_easy_strerror", a.easy_strerror);
        need("curl_slist_append", a.slist_append);
        need("curl_slist_free_all", a.slist_free_all);
        need("curl_mime_init", a.mime_init);
        need("curl_mime_free", a.mime_free);
        need("curl_mime_addpart", a.mime_addpart);
        need("curl_mime_name", a.mime_name);
        need("curl_mime_data", a.mime_data);
        need("curl_mime_filename", a.mime_filename);
        need("curl_mime_type", a.mime_type);
        need("curl_url", a.url);
        need("curl_url_cleanup", a.url_cleanup);
        need("curl_url_set", a.url_set);
        need("curl_url_get", a.url_get);
        need("curl_free", a.free);
        decltype(&::curl_global_init) global_init {};
        need("curl_global_init", global_init);
        if (missing)
            return make_error(fmt::format("the HTTP library {} has no {}", library_name, missing));
        // Not thread-safe in libcurl, so done here, once, before any handle exists.
        if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
            return make_error(fmt::format("the HTTP library could not start: {}", a.easy_strerror(rc)));
        library = a;
        return &library;
    }

} // namespace

// Threads that call this at the same time wait for one initialisation; a failure is kept too and
// not tried again.
Result<const Api*> api()
{
    // The handle stays open for the life of the process: handles and strings it made outlive
    // any one caller.
    static const Result<const Api*> opened = open_library();
    return opened;
}

const Api& loaded() { return library; }

} // namespace kestrion::curl
