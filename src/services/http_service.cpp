// http.fetch: an HTTP client for the interface, limited to the HTTP scope (the setting
// `httpScopePattern`, matched with RE2 against the whole address, redirects included).
#include "services/register.hpp"
#include "services/service_util.hpp"

#include "support/crypto.hpp"
#include "support/curl_api.hpp"
#include "support/hex.hpp"
#include "support/settings.hpp"

#include <cctype>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <re2/re2.h>

namespace kestrion::services {

namespace {

    // Percent-encoded unreserved characters are the characters themselves (RFC 3986 6.2.2.2), so
    // "%2e%2e" is a dot segment like "..".
    std::string decode_unreserved(std::string_view path)
    {
        // Works in one pass and never looks again at what it has written, so a double escape stays
        // escaped: "%252e" yields '%' from "%25", which is not unreserved, and the text comes out
        // unchanged.
        std::string out;
        out.reserve(path.size());
        for (size_t i = 0; i < path.size(); ++i) {
            // An escape that is cut short or has a non-hex digit is not an error here; its '%' is
            // copied as an ordinary character and the loop goes on with the next one.
            if (path[i] == '%' && i + 2 < path.size() && hex_digit_value(path[i + 1]) >= 0
                && hex_digit_value(path[i + 2]) >= 0) {
                char c = static_cast<char>(hex_digit_value(path[i + 1]) * 16 + hex_digit_value(path[i + 2]));
                // Reserved characters stay encoded, because decoding them would change the
                // structure of the address: "%2F" inside a segment must not become a separator.
                if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
                    out.push_back(c);
                    i += 2;
                    continue;
                }
            }
            out.push_back(path[i]);
        }
        return out;
    }

    void drop_last_segment(std::string& out)
    {
        // "/a/b" becomes "/a". Text without a slash is cleared, and empty text stays empty, so
        // surplus ".." segments cannot climb above the root.
        auto slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    }

    // RFC 3986 5.2.4, walking the input once.
    std::string remove_dot_segments(std::string_view in)
    {
        // Each round either ends the loop or shortens the input, moving finished segments to the
        // output. For "/a/b/../c" the output grows to "/a/b", the "/../" step cuts it back to
        // "/a", and the last segment gives "/a/c".
        std::string out;
        while (!in.empty()) {
            if (in.starts_with("../"))
                in.remove_prefix(3);
            else if (in.starts_with("./"))
                in.remove_prefix(2);
            else if (in.starts_with("/./"))
                in.remove_prefix(2);
            else if (in == "/.") {
                out += '/';
                break;
            } else if (in.starts_with("/../")) {
                // Three characters go, not four: the slash that remains starts the next segment.
                in.remove_prefix(3);
                drop_last_segment(out);
            } else if (in == "/..") {
                drop_last_segment(out);
                out += '/';
                break;
            } else if (in == "." || in == "..") {
                break;
            } else {
                // A leading slash belongs to its segment, so the search for the next one starts
                // behind it. Otherwise the segment would be empty and the loop would never
                // advance.
                auto next = in.find('/', in.front() == '/' ? 1 : 0);
                auto segment = in.substr(0, next);
                out += segment;
                in.remove_prefix(segment.size());
            }
        }
        return out;
    }

    // The address as it will be requested: parsed, the path's unreserved escapes decoded and its
    // dot segments removed, the fragment dropped. The scope judges exactly what is sent, so
    // "/ok/../x" or "/ok/%2e%2e/x" cannot leave a scope limited to "/ok".
    std::optional<std::string> requested_address(const curl::Api& lib, const std::string& url)
    {
        // CURLU_PATH_AS_IS keeps libcurl from removing dot segments itself, since the escapes have
        // to be decoded first. Schemes libcurl does not support are parsed as well; the scope
        // check and the protocol list in fetch deal with them later.
        curl::Url u(lib.url());
        if (!u
            || lib.url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS)
                != CURLUE_OK)
            return std::nullopt;
        char* raw_path = nullptr;
        if (lib.url_get(u.get(), CURLUPART_PATH, &raw_path, 0) != CURLUE_OK)
            return std::nullopt;
        curl::Text path_owner(raw_path);
        auto path = remove_dot_segments(decode_unreserved(raw_path));
        if (path.empty() || path.front() != '/')
            path.insert(path.begin(), '/');
        // The path goes back without CURLU_URLENCODE, so escapes that were kept, such as "%2F",
        // are not encoded a second time. Setting the fragment to null removes it from the address.
        if (lib.url_set(u.get(), CURLUPART_PATH, path.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK
            || lib.url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK)
            return std::nullopt;
        char* out = nullptr;
        if (lib.url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK)
            return std::nullopt;
        curl::Text out_owner(out);
        return std::string(out);
    }

    Result<void> check_scope(const std::string& url)
    {
        // The setting is read and compiled on each call, so every hop is judged by the value in
        // force at that moment. A pattern that does not compile refuses the request instead of
        // letting it through.
        RE2 pattern(Settings::get().text("httpScopePattern"), RE2::Quiet);
        if (!pattern.ok())
            return make_error("the HTTP scope pattern is not a valid expression");
        // FullMatch needs the pattern to cover the address from first to last character; a pattern
        // for just the scheme and host would not admit an address with a longer path.
        if (!RE2::FullMatch(url, pattern))
            return make_error(fmt::format("url not allowed on the configured scope: {}", url));
        return {};
    }

    // libcurl may deliver a body in several pieces, so each is appended. Returning a count other
    // than the one received would make libcurl abort the transfer.
    size_t append_body(char* data, size_t size, size_t n, void* out)
    {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    }

    // libcurl calls this once per header line, status line and closing blank line included. Lines
    // without a colon are passed over, but the full size is still returned so that the transfer
    // continues.
    size_t collect_header(char* data, size_t size, size_t n, void* out)
    {
        std::string_view line(data, size * n);
        auto* headers = static_cast<Json*>(out);
        if (line.starts_with("HTTP/")) {
            *headers = Json::object(); // a new response (after 100-continue) starts over
            return size * n;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return size * n;
        // Lower-case keys let callers look names up in one spelling and let repeated headers meet:
        // "Vary: a" followed by "vary: b" ends as "vary" with the value "a, b".
        std::string key(line.substr(0, colon));
        for (auto& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        if (headers->contains(key))
            (*headers)[key] = (*headers)[key].get<std::string>() + ", " + std::string(value);
        else
            (*headers)[key] = std::string(value);
        return size * n;
    }

    Result<Json> fetch(const Json& args)
    {
        const curl::Api& lib = *TRY(curl::api());
        auto url = arg_text(args, "url");
        if (!url)
            return make_error(url.error());
        // The first value_or turns an error from arg_opt_text into an absent value, the second
        // supplies the default, so neither case stops the request. The options below are read the
        // same way.
        std::string method = arg_opt_text(args, "method").value_or(std::nullopt).value_or("GET");
        for (auto& c : method)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The method is written into the request line as it stands, so anything but letters is
        // refused; a space or line break would alter the request.
        if (method.empty() || method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
            return make_error(fmt::format("invalid HTTP method {}", method));
        std::string response_type = arg_opt_text(args, "responseType").value_or(std::nullopt).value_or("text");
        if (response_type != "text" && response_type != "json" && response_type != "binary")
            return make_error("invalid argument `responseType`: expected text, json or binary");

        // Absent and null both mean no body, which is different from an empty string: that one is
        // still sent, with length 0.
        std::optional<std::string> body;
        if (auto it = args.find("body"); it != args.end() && !it->is_null()) {
            if (!it->is_string())
                return make_error("invalid argument `body`: expected a string");
            body = it->get<std::string>();
            // Only the exact value "base64" causes decoding; with any other encoding name the text
            // is sent as given.
            if (arg_opt_text(args, "bodyEncoding").value_or(std::nullopt) == std::optional<std::string>("base64")) {
                auto bytes = crypto::base64_decode(*body);
                if (!bytes)
                    return make_error("invalid argument `body`: expected Base64 text");
                body = std::string(bytes->begin(), bytes->end());
            }
        }
        // libcurl keeps a pointer to this list rather than a copy, so it is declared outside the
        // loop and outlives each handle that uses it.
        curl::Slist header_list;
        if (auto it = args.find("headers"); it != args.end() && it->is_object()) {
            for (auto& [k, v] : it->items()) {
                // A colon in the name would move the border between name and value, and a line
                // break in either part would begin another header line.
                if (!v.is_string() || k.find_first_of("\r\n:") != std::string::npos)
                    return make_error(fmt::format("invalid header {}", k));
                auto value = v.get<std::string>();
                if (value.find_first_of("\r\n") != std::string::npos)
                    return make_error(fmt::format("invalid header {}", k));
                // slist_append returns the head of the list, so ownership is released for the call
                // and taken back from its result. The first call starts from null.
                header_list.reset(lib.slist_append(header_list.release(), (k + ": " + value).c_str()));
            }
        }
        // The limit applies to each hop, not to the whole call: with the default of 30 seconds,
        // eleven requests could take up to 330 seconds. Zero, negative and non-integer values keep
        // the default.
        long timeout_ms = 30'000;
        if (auto it = args.find("timeoutMs"); it != args.end() && it->is_number_integer() && it->get<long>() > 0)
            timeout_ms = it->get<long>();

        std::string current = *url;
        // Eleven rounds allow the first request and ten redirects.
        for (int hop = 0; hop <= 10; ++hop) {
            auto requested = requested_address(lib, current);
            // An address that cannot be parsed is still held against the scope, so one outside it
            // is reported as a scope refusal and only one inside it as invalid.
            if (!requested) {
                if (auto scope = check_scope(current); !scope)
                    return make_error(scope.error());
                return make_error(fmt::format("invalid url: {}", current));
            }
            current = std::move(*requested);
            // This stands before the handle is created, so a refused address causes no connection,
            // and it runs for each redirect target too.
            if (auto scope = check_scope(current); !scope)
                return make_error(scope.error());
            curl::Easy curl(lib.easy_init());
            if (!curl)
                return make_error("failed to create an HTTP client");
            // Both are new for each hop, which keeps the body and headers of a redirect answer out
            // of the final result.
            std::string data;
            Json headers = Json::object();
            CURL* c = curl.get();
            lib.easy_setopt(c, CURLOPT_URL, current.c_str());
            // A broad scope pattern may match other schemes; this makes the transfer fail for
            // them.
            lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            // The loop follows redirects itself, because libcurl would go to the next address
            // without asking check_scope.
            lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
            // Sent as judged: the path is already normalised.
            lib.easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
            // Without this libcurl may use signals for timeouts, which does not suit a process
            // with several threads.
            lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
            lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeout_ms, 15'000L));
            lib.easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
            lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
            lib.easy_setopt(c, CURLOPT_WRITEDATA, &data);
            lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_header);
            lib.easy_setopt(c, CURLOPT_HEADERDATA, &headers);
            if (header_list)
                lib.easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
            // NOBODY tells libcurl that no body will follow. Setting HEAD as a custom method would
            // only change the word sent, and the transfer would wait for a body.
            if (method == "HEAD")
                lib.easy_setopt(c, CURLOPT_NOBODY, 1L);
            else if (method != "GET")
                lib.easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (body && method != "GET" && method != "HEAD") {
                // The size is given explicitly because a decoded body may contain NUL bytes.
                // POSTFIELDS does not copy, so the body must stay unchanged until easy_perform
                // returns.
                lib.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
                lib.easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
            }
            CURLcode rc = lib.easy_perform(c);
            if (rc != CURLE_OK)
                return make_error(
                    fmt::format("error sending request for url ({}): {}", current, lib.easy_strerror(rc)));
            long status = 0;
            lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            char* location = nullptr;
            // With following switched off, libcurl reports the target it would have gone to,
            // already made absolute. The text belongs to the handle, so it is copied into current
            // before this round ends and the handle is destroyed.
            lib.easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (status >= 300 && status < 400 && location && *location) {
                current = location;
                // Browsers turn a redirected POST into a GET; 307 and 308 keep the request.
                if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                    // A PUT answered with 303 becomes a GET without a body, while a PUT answered
                    // with 302 is repeated as it was. HEAD stays HEAD.
                    method = method == "HEAD" ? "HEAD" : "GET";
                    body.reset();
                }
                continue;
            }
            // An HTTP error status is a normal result with "ok" false; a 3xx answer without a
            // target, such as 304, also ends here.
            Json result { { "status", status }, { "ok", status >= 200 && status < 300 }, { "url", current },
                { "headers", headers } };
            if (response_type == "binary") {
                // JSON strings hold Unicode text, so arbitrary bytes travel as Base64.
                result["data"] = crypto::base64_encode(std::string_view(data));
            } else if (response_type == "json") {
                auto parsed = parse_json(data);
                if (parsed.is_discarded())
                    return make_error(fmt::format("response of {} is not JSON", current));
                result["data"] = std::move(parsed);
            } else {
                result["data"] = data;
            }
            return result;
        }
        return make_error(fmt::format("too many redirects for url {}", *url));
    }

} // namespace

void register_http_services(ServiceTable& table, AppContext&)
{
    table.add("http.fetch", async_service([](const Json& args, const CallContext&) { return fetch(args); }));
}

} // namespace kestrion::services
