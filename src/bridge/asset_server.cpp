/*
 * Turns a request path into a complete response from a table of Brotli-compressed files, and
 * builds the Content-Security-Policy that goes out with HTML answers. A request has its query
 * removed, is matched against the table, decompressed in one step and given its headers; a missing
 * or undecodable file becomes a plain-text 404 or 500. The policy is assembled separately from the
 * configured service addresses, each reduced to its origin, and is handed to the serving function
 * as a string. Nothing here keeps state between calls.
 */
#include "bridge/asset_server.hpp"

#include "support/settings.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

namespace kestrion {

namespace {

    struct TypeRow {
        std::string_view ext;
        std::string_view type;
    };

    // Module scripts need a JavaScript type or the page does not start.
    constexpr std::array kTypes {
        TypeRow { ".html", "text/html; charset=utf-8" },
        TypeRow { ".js", "text/javascript; charset=utf-8" },
        TypeRow { ".mjs", "text/javascript; charset=utf-8" },
        TypeRow { ".css", "text/css; charset=utf-8" },
        TypeRow { ".json", "application/json" },
        TypeRow { ".map", "application/json" },
        TypeRow { ".svg", "image/svg+xml" },
        TypeRow { ".png", "image/png" },
        TypeRow { ".jpg", "image/jpeg" },
        TypeRow { ".jpeg", "image/jpeg" },
        TypeRow { ".gif", "image/gif" },
        TypeRow { ".webp", "image/webp" },
        TypeRow { ".ico", "image/x-icon" },
        TypeRow { ".woff2", "font/woff2" },
        TypeRow { ".woff", "font/woff" },
        TypeRow { ".ttf", "font/ttf" },
        TypeRow { ".otf", "font/otf" },
        TypeRow { ".wasm", "application/wasm" },
        TypeRow { ".txt", "text/plain; charset=utf-8" },
        TypeRow { ".pdf", "application/pdf" },
    };

    // scheme://host[:port] of an address, without user info or path; empty when it has none.
    std::string origin_of(std::string_view url)
    {
        auto sep = url.find("://");
        // A separator at position 0 means an empty scheme, as in "://host", and counts as no
        // origin.
        if (sep == std::string_view::npos || sep == 0)
            return {};
        auto scheme = url.substr(0, sep);
        auto rest = url.substr(sep + 3);
        rest = rest.substr(0, rest.find_first_of("/?#"));
        if (auto at = rest.rfind('@'); at != std::string_view::npos)
            rest = rest.substr(at + 1);
        if (rest.empty())
            return {};
        return std::string(scheme) + "://" + std::string(rest);
    }

    void add_unique(std::vector<std::string>& list, std::string value)
    {
        if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
            list.push_back(std::move(value));
    }

    std::string strip_query(std::string_view path) { return std::string(path.substr(0, path.find_first_of("?#"))); }

    // WebKit takes the header list as the whole response head, so the type is repeated in it.
    void finish_headers(AssetResponse& response)
    {
        response.headers.emplace_back("Content-Type", response.content_type);
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    }

    AssetResponse text_response(int status, std::string reason, std::string body)
    {
        AssetResponse response;
        response.status = status;
        response.reason = std::move(reason);
        response.content_type = "text/plain; charset=utf-8";
        response.body = std::move(body);
        finish_headers(response);
        return response;
    }

} // namespace

std::string content_type_for(std::string_view path)
{
    // Only the last path segment is searched for a dot, so "/v1.2/readme" has no extension and is
    // served as bytes.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string ext(name.substr(dot));
        // The table holds lower-case extensions, so "LOGO.PNG" matches only after this. The
        // unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
        // which is undefined.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        for (auto& row : kTypes)
            if (row.ext == ext)
                return std::string(row.type);
    }
    return "application/octet-stream";
}

std::string build_csp(const std::vector<std::string>& connect_origins, bool allow_loopback)
{
    std::vector<std::string> connect { "'self'" };
    for (auto& url : connect_origins) {
        auto origin = origin_of(url);
        if (origin.empty())
            continue;
        auto sep = origin.find("://");
        auto scheme = origin.substr(0, sep);
        auto host = origin.substr(sep);
        if (scheme == "https" || scheme == "wss") {
            add_unique(connect, "https" + host);
            add_unique(connect, "wss" + host);
        } else if (scheme == "http" || scheme == "ws") {
            add_unique(connect, "http" + host);
            add_unique(connect, "ws" + host);
        }
    }
    if (allow_loopback)
        for (auto o : { "http://127.0.0.1:*", "ws://127.0.0.1:*", "http://localhost:*", "ws://localhost:*" })
            add_unique(connect, o);
    std::string connect_src;
    // Each source brings its own leading space, which is why "connect-src" below ends without one.
    for (auto& c : connect)
        connect_src += " " + c;
    std::string file_scheme(kLocalFileScheme);
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: http: "
           "https: "
        + file_scheme + ":; media-src 'self' blob: " + file_scheme
        + ":; font-src 'self' data:; worker-src 'self' blob:; connect-src" + connect_src
        + "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'self' blob: " + file_scheme + ":";
}

std::string csp_from_settings()
{
    // Services the page reaches by fetch or WebSocket itself; the rest go through native commands.
    static constexpr std::array kKeys { "webServiceBaseUrl", "aiServiceUrl", "packageStoreUrl", "figmaApiBaseUrl",
        "analyticsUrl", "uiCrashReportDsn" };
    const auto& settings = Settings::get();
    std::vector<std::string> origins;
    // An empty address, or one without "://", is harmless here because build_csp skips it.
    for (auto key : kKeys)
        origins.push_back(settings.text(key));
    return build_csp(origins, settings.flag("allowLoopbackHttp"));
}

AssetResponse serve_asset(std::span<const EmbeddedAsset> table, std::string_view request_path, const std::string& csp)
{
    auto path = strip_query(request_path);
    if (path.empty() || path == "/")
        path = "/index.html";
    // The match is exact, including case and the leading slash: "index.html" without the slash
    // gives a 404.
    auto it = std::find_if(table.begin(), table.end(), [&](const EmbeddedAsset& a) { return a.path == path; });
    if (it == table.end())
        return text_response(404, "Not Found", "not found");
    // The buffer has exactly the recorded size. The decoder fails if the data needs more room, and
    // otherwise sets out_size to the bytes written, so the second test catches a file that unpacks
    // too short.
    std::string body(it->raw_size, '\0');
    std::size_t out_size = body.size();
    auto* out = reinterpret_cast<std::uint8_t*>(body.data());
    if (BrotliDecoderDecompress(it->size, it->data, &out_size, out) != BROTLI_DECODER_RESULT_SUCCESS
        || out_size != it->raw_size)
        return text_response(500, "Internal Server Error", "corrupt embedded file");
    AssetResponse response;
    response.reason = "OK";
    response.content_type = content_type_for(path);
    response.body = std::move(body);
    // A prefix test, because the HTML type also carries its charset.
    if (response.content_type.starts_with("text/html"))
        response.headers.emplace_back("Content-Security-Policy", csp);
    response.headers.emplace_back("Cache-Control", "no-cache");
    // Must follow the assignment of content_type, which it copies into the header list.
    finish_headers(response);
    return response;
}

} // namespace kestrion
