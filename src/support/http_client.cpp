/*
 * Runs HTTP requests through libcurl and handles the URL work around them. perform() sets up an
 * easy handle and blocks in easy_perform, during which on_header and on_write fill one shared
 * Transfer. The caller's on_response is asked through Transfer::notify(), normally at the end of
 * the final head, otherwise at the first body byte or after the transfer. A callback stops a
 * transfer by returning a count other than the one it was given, and flags in Transfer tell
 * perform() whether that was a requested stop or a failure. The URL functions use libcurl's own
 * parser and need no transfer.
 */
#include "support/http_client.hpp"

#include "support/curl_api.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <strings.h>

namespace kestrion::http {

namespace {

    std::string_view trim_line_end(std::string_view s)
    {
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
            s.remove_suffix(1);
        return s;
    }

    // The state one transfer's callbacks share.
    struct Transfer {
        const curl::Api& lib;
        const Request& request;
        CURL* handle;
        Response response;
        bool notified = false;
        bool failed_in_callback = false;

        bool notify()
        {
            // Set before the caller is asked, so that on_header, on_write and perform() between
            // them ask only once.
            notified = true;
            long status = 0;
            lib.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            response.status = status;
            // libcurl reports -1 for an unknown length, which leaves content_length empty and so
            // distinct from a real length of 0.
            curl_off_t length = -1;
            lib.easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length >= 0)
                response.content_length = static_cast<std::uint64_t>(length);
            if (request.on_response && !request.on_response(status, response.content_length)) {
                response.stopped = true;
                return false;
            }
            return true;
        }
    };

    std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        auto text = trim_line_end(line);
        // After the final head has been reported, a further blank line, such as the one ending
        // trailers, matches no branch and is just counted as consumed.
        if (text.empty() && !t->notified) {
            // The end of a head: tell the caller now unless another answer follows (an interim
            // status, or a redirect that is followed).
            long status = 0;
            t->lib.easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
            // Header names are case-insensitive, hence strcasecmp. A 302 with a Location is passed
            // over when redirects are followed, while a 304 without one counts as final.
            bool redirected = t->request.follow_redirects && status >= 300 && status < 400
                && std::any_of(t->response.headers.begin(), t->response.headers.end(),
                    [](const auto& h) { return strcasecmp(h.first.c_str(), "Location") == 0; });
            // Returning 0 for a line that is not empty makes libcurl abort with CURLE_WRITE_ERROR,
            // which perform() turns into a success because stopped is set.
            if (status >= 200 && !redirected && !t->notify())
                return 0;
        } else if (text.starts_with("HTTP/")) {
            // A new answer (after a redirect or an interim status) starts over.
            t->response.status_line = std::string(text);
            // Clearing here also keeps the Location test above to the current head: after a 301
            // and then a 200, the 301's Location is gone.
            t->response.headers.clear();
        } else if (auto colon = text.find(':'); colon != std::string_view::npos) {
            // "Content-Type: text/html" gives the pair "Content-Type" and "text/html". A repeated
            // header adds another pair and does not replace the first.
            auto value = text.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            t->response.headers.emplace_back(std::string(text.substr(0, colon)), std::string(value));
        }
        // The full size, including the line end that text has lost; any other count would abort
        // the transfer.
        return line.size();
    }

    std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        std::size_t n = size * count;
        // Covers answers whose head on_header did not report, so the caller still hears of the
        // status before the first piece of the body.
        if (!t->notified && !t->notify())
            return 0;
        if (t->request.on_data) {
            if (!t->request.on_data(std::string_view(data, n))) {
                // Lets perform() tell a refused piece from a stop asked by on_response, since
                // libcurl gives the same code for both.
                t->failed_in_callback = true;
                return 0;
            }
        } else {
            t->response.body.append(data, n);
        }
        return n;
    }

} // namespace

Result<Response> perform(const Request& request)
{
    const curl::Api& lib = *TRY(curl::api());
    curl::Easy handle(lib.easy_init());
    if (!handle)
        return make_error("could not create an HTTP client");
    CURL* h = handle.get();
    std::array<char, CURL_ERROR_SIZE> errbuf {};
    Transfer transfer { lib, request, h, {} };

    lib.easy_setopt(h, CURLOPT_URL, request.url.c_str());
    lib.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf.data());
    // Keeps libcurl from using signals for timeouts, which would be unsafe in a process with
    // several threads.
    lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
    lib.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.redirect_protocols.c_str());
    lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    lib.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    lib.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Zero or a negative time leaves libcurl's own setting in place.
    if (request.timeout.count() > 0)
        lib.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    if (request.connect_timeout.count() > 0)
        lib.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    lib.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    curl::Slist headers;
    // Appending returns the head of the list, usually the same pointer as before. The old owner
    // must let go first, or reset() would free the very list it is about to hold.
    auto add_header = [&](const std::string& line) {
        curl_slist* next = lib.slist_append(headers.get(), line.c_str());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    for (const auto& [name, value] : request.headers)
        add_header(name + ": " + value);
    // Peers that do not answer "100 Continue" would stall every upload by a second.
    add_header("Expect:");
    // libcurl keeps this pointer and does not copy the list, so headers has to live until
    // easy_perform returns.
    lib.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    curl::Mime mime;
    // A form wins over a body when the request carries both.
    if (!request.form.empty()) {
        mime.reset(lib.mime_init(h));
        for (const auto& p : request.form) {
            curl_mimepart* part = lib.mime_addpart(mime.get());
            lib.mime_name(part, p.name.c_str());
            // The explicit size lets the data hold NUL bytes; libcurl makes its own copy of it.
            lib.mime_data(part, p.data.data(), p.data.size());
            if (p.filename)
                lib.mime_filename(part, p.filename->c_str());
            if (p.content_type)
                lib.mime_type(part, p.content_type->c_str());
        }
        lib.easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    } else if (request.body) {
        // The body is not copied, so the caller's request must stay unchanged during the call. The
        // size is set explicitly because libcurl would otherwise measure the data up to its first
        // NUL.
        lib.easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        lib.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == "POST") {
        // Setting the fields is what makes libcurl send a POST; without this, a POST with no body
        // would go out as a GET.
        lib.easy_setopt(h, CURLOPT_POSTFIELDS, "");
        lib.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t { 0 });
    }
    // A body or form has already switched libcurl to POST, so this replaces only the method word:
    // a PUT with a body is sent as a POST is, but named PUT. A GET with a body needs the same
    // treatment to keep its name.
    if (request.method != "GET" && request.method != "POST")
        lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    else if (request.method == "GET" && (request.body || !request.form.empty()))
        lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");

    // The callbacks run inside this call, on this thread, which is why Transfer can hold plain
    // references to locals and to the request.
    CURLcode rc = lib.easy_perform(h);
    // A stop asked at the head surfaces as a header-callback write error.
    if (rc == CURLE_WRITE_ERROR && transfer.response.stopped)
        return std::move(transfer.response);
    if (rc != CURLE_OK) {
        if (transfer.failed_in_callback)
            return make_error("writing the received body failed");
        // The buffer holds the more specific message when libcurl wrote one; the generic text for
        // the code is the fallback.
        std::string detail = errbuf[0] ? std::string(errbuf.data()) : std::string(lib.easy_strerror(rc));
        return make_error(fmt::format("error sending request for url ({}): {}", request.url, detail));
    }
    // An answer without a body never reaches on_write, and on_header may have held its head back
    // as a redirect. A refusal here has nothing left to stop, but it still sets stopped.
    if (!transfer.notified)
        transfer.notify();
    return std::move(transfer.response);
}

// The views point at string literals, so they stay valid for the life of the process.
std::string_view reason_phrase(long status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 102:
        return "Processing";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 208:
        return "Already Reported";
    case 226:
        return "IM Used";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 305:
        return "Use Proxy";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return {};
    }
}

std::string status_display(long status)
{
    auto phrase = reason_phrase(status);
    // Padded to three digits, so a status of 0 reads "000 <unknown status code>".
    return fmt::format("{:03} {}", status, phrase.empty() ? std::string_view("<unknown status code>") : phrase);
}

Result<UrlParts> parse_url(std::string_view url)
{
    const curl::Api& lib = *TRY(curl::api());
    curl::Url u(lib.url());
    if (!u)
        return make_error("out of memory");
    // A view need not end in a NUL, which libcurl requires.
    std::string text(url);
    // With no flags libcurl guesses no scheme, so "example.com/x" is refused here.
    if (lib.url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return make_error(fmt::format("invalid URL: {}", url));
    char* scheme = nullptr;
    char* host = nullptr;
    if (lib.url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return make_error(fmt::format("invalid URL: {}", url));
    // Owned at once, so the return for a missing host below still frees it.
    curl::Text scheme_owner(scheme);
    if (lib.url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return make_error(fmt::format("URL without host: {}", url));
    curl::Text host_owner(host);
    UrlParts parts { scheme, host };
    // "[::1]" has five characters, and the middle three, "::1", are kept.
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    return parts;
}

// Also false when libcurl could not be loaded, since parse_url() reports that as an error too.
bool is_absolute_url(std::string_view url) { return parse_url(url).has_value(); }

Result<std::string> resolve_url(std::string_view base, std::string_view reference)
{
    // Checked apart from the joining below so that a bad base gets its own message.
    if (!is_absolute_url(base))
        return make_error(fmt::format("invalid base address: {}", base));
    const curl::Api& lib = *TRY(curl::api());
    curl::Url u(lib.url());
    if (!u)
        return make_error("out of memory");
    std::string base_text(base), ref_text(reference);
    if (lib.url_set(u.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK
        || lib.url_set(u.get(), CURLUPART_URL, ref_text.c_str(), 0) != CURLUE_OK)
        return make_error(fmt::format("invalid address: {} against {}", reference, base));
    char* out = nullptr;
    if (lib.url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK)
        return make_error(fmt::format("invalid address: {} against {}", reference, base));
    curl::Text owner(out);
    return std::string(out);
}

std::string encode_path_segment(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Dot segments would be removed by URL normalisation and move the request up a level.
    if (text == "." || text == "..")
        return text == "." ? "%2E" : "%2E%2E";
    std::string out;
    // Unsigned, so that bytes above 127 give a valid index into hex. Text is encoded byte by byte:
    // 0xC3 splits into 12 and 3 and becomes "%C3".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace kestrion::http
