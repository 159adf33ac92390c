/*
 * Turns a local-file address into a complete response held in memory. The address is cut down to
 * its path and percent-decoded, the path is checked against the file scope and opened through it,
 * and type and size are then taken from the open descriptor. A range header narrows the part that
 * is read, and a GET reads it into the body last. Each failed step returns at once with a short
 * text answer and its own status. The order matters: decoding has to come before the scope check,
 * so that the check sees the same path that is opened.
 */
#include "services/local_file.hpp"

#include "services/fs_scope.hpp"
#include "support/hex.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion::services {

namespace {

    struct TypeRow {
        std::string_view ext;
        std::string_view type;
    };

    // Extensions are written in lower case and without the dot, because content_type_for lowers
    // the file's extension before comparing.
    constexpr TypeRow kTypes[] = {
        { "html", "text/html" },
        { "htm", "text/html" },
        { "css", "text/css" },
        { "js", "text/javascript" },
        { "mjs", "text/javascript" },
        { "json", "application/json" },
        { "txt", "text/plain" },
        { "log", "text/plain" },
        { "csv", "text/csv" },
        { "xml", "application/xml" },
        { "svg", "image/svg+xml" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "gif", "image/gif" },
        { "bmp", "image/bmp" },
        { "webp", "image/webp" },
        { "ico", "image/x-icon" },
        { "tif", "image/tiff" },
        { "tiff", "image/tiff" },
        { "pdf", "application/pdf" },
        { "mp4", "video/mp4" },
        { "m4v", "video/mp4" },
        { "webm", "video/webm" },
        { "ogv", "video/ogg" },
        { "mov", "video/quicktime" },
        { "mkv", "video/x-matroska" },
        { "avi", "video/x-msvideo" },
        { "mp3", "audio/mpeg" },
        { "wav", "audio/wav" },
        { "ogg", "audio/ogg" },
        { "woff", "font/woff" },
        { "woff2", "font/woff2" },
        { "ttf", "font/ttf" },
        { "wasm", "application/wasm" },
        { "zip", "application/zip" },
    };

    LocalFileResponse plain(int status, std::string reason, std::string text)
    {
        LocalFileResponse r;
        r.status = status;
        r.reason = std::move(reason);
        r.content_type = "text/plain";
        r.body = std::move(text);
        r.headers.emplace_back("Content-Length", std::to_string(r.body.size()));
        return r;
    }

    // The address path: after "<scheme>://<host>" when present, before '?' or '#'.
    std::string_view address_path(std::string_view uri)
    {
        // The cut comes before the search for "://", so a "://" inside a query is not taken for
        // the end of a scheme. The text is still encoded here: a file name containing "%3F" keeps
        // its question mark, which decoding restores later.
        if (auto cut = uri.find_first_of("?#"); cut != std::string_view::npos)
            uri = uri.substr(0, cut);
        if (auto sep = uri.find("://"); sep != std::string_view::npos) {
            auto rest = uri.substr(sep + 3);
            auto slash = rest.find('/');
            return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        }
        return uri;
    }

    // Both ends are inclusive, so the length is last - first + 1. An inverted span, written as {
    // 1, 0 }, marks a range that cannot be satisfied.
    struct Span {
        uint64_t first;
        uint64_t last;
    };

    bool parse_u64(std::string_view s, uint64_t& out)
    {
        if (s.empty())
            return false;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole text has to be a number that fits: signs, trailing characters and overflow all
        // fail.
        return ec == std::errc() && p == s.data() + s.size();
    }

    std::string_view trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    }

    // The first range of a "bytes=" header. nullopt: ignore the header (serve the whole file);
    // a span with first > last: unsatisfiable.
    std::optional<Span> parse_range(std::string_view header, uint64_t size)
    {
        header = trim(header);
        if (!header.starts_with("bytes="))
            return std::nullopt;
        auto range_text = header.substr(6);
        // Further ranges after a comma are ignored, so the answer is a single part.
        range_text = trim(range_text.substr(0, range_text.find(',')));
        auto dash = range_text.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        auto a = trim(range_text.substr(0, dash)), b = trim(range_text.substr(dash + 1));
        uint64_t first = 0, last = 0;
        // A missing start means the last bytes of the file: "bytes=-500" gives 1500 to 1999 for
        // 2000 bytes, and 0 to 299 for 300 bytes. Testing for an empty file first keeps size - 1
        // from wrapping around.
        if (a.empty()) {
            uint64_t suffix = 0;
            if (!parse_u64(b, suffix))
                return std::nullopt;
            if (suffix == 0 || size == 0)
                return Span { 1, 0 };
            return Span { size - std::min(suffix, size), size - 1 };
        }
        if (!parse_u64(a, first) || (!b.empty() && !parse_u64(b, last)))
            return std::nullopt;
        if (b.empty())
            last = size ? size - 1 : 0;
        // A reversed range such as "bytes=5-2" counts as malformed and leads to the whole file,
        // not to a 416 answer.
        if (!b.empty() && last < first)
            return std::nullopt;
        if (first >= size)
            return Span { 1, 0 };
        // The start is below size here, so size is at least 1 and the subtraction cannot wrap. For
        // 1000 bytes, "bytes=900-5000" becomes 900 to 999.
        return Span { first, std::min(last, size - 1) };
    }

    // pread may return less than asked, so reading goes on until the length is reached. End of
    // file or an error stops it; the buffer is then cut to what arrived and the result is false.
    bool read_span(int fd, uint64_t offset, size_t length, std::string& out)
    {
        out.resize(length);
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
        return done == length;
    }

} // namespace

std::optional<std::string> percent_decode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Unlike the decoder in the HTTP service, this one rejects a broken escape. A '+'
            // stays a plus sign.
            if (i + 2 >= s.size())
                return std::nullopt;
            int h = hex_digit_value(s[i + 1]), l = hex_digit_value(s[i + 2]);
            if (h < 0 || l < 0)
                return std::nullopt;
            c = static_cast<char>(h * 16 + l);
            i += 2;
        }
        // This covers literal and decoded NULs alike; system calls would end the path at that
        // character and open a different name.
        if (c == '\0')
            return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string content_type_for(std::string_view path)
{
    // A dot before the last slash belongs to a folder, so "/a.d/file" has no extension and gets
    // the general binary type.
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string ext(path.substr(dot + 1));
    std::transform(
        ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (auto& row : kTypes)
        if (row.ext == ext)
            return std::string(row.type);
    return "application/octet-stream";
}

LocalFileResponse serve_local_file(std::string_view uri, std::optional<std::string_view> range, std::string_view method)
{
    if (method != "GET" && method != "HEAD")
        return plain(405, "Method Not Allowed", "only GET and HEAD are served");
    auto path = percent_decode(address_path(uri));
    if (!path || path->empty() || path->front() != '/')
        return plain(400, "Bad Request", "not a local file address");
    auto scoped = scoped_path(*path);
    if (!scoped)
        return plain(403, "Forbidden", scoped.error());
    // Opened through the scope, so a link swapped in after the check is not followed.
    auto opened = open_scoped(*path, O_RDONLY);
    if (!opened) {
        // A zero err means the scope refused the path; otherwise it holds the errno of the failed
        // open.
        auto& why = opened.error();
        if (!why.err)
            return plain(403, "Forbidden", why.refusal);
        return why.err == EACCES ? plain(403, "Forbidden", "permission denied")
                                 : plain(404, "Not Found", "no such file");
    }
    int fd = opened->get();
    struct stat st { };
    // Asking the descriptor instead of the path makes sure that type and size describe the very
    // file that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return plain(404, "Not Found", "not a file");
    auto size = static_cast<uint64_t>(st.st_size);

    LocalFileResponse r;
    r.content_type = content_type_for(scoped->string());
    r.headers.emplace_back("Content-Type", r.content_type);
    r.headers.emplace_back("Accept-Ranges", "bytes");
    r.headers.emplace_back("Access-Control-Allow-Origin", "*");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    uint64_t offset = 0, length = size;
    if (range) {
        // A header that parse_range ignores leaves the status and the full length as they are.
        if (auto span = parse_range(*range, size)) {
            if (span->first > span->last) {
                auto out = plain(416, "Range Not Satisfiable", "");
                out.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
                return out;
            }
            offset = span->first;
            // For "bytes=0-" on a file of 10485760 bytes the length is capped at 4194304 and
            // Content-Range reads "bytes 0-4194303/10485760", which tells the player where to
            // continue.
            length = std::min<uint64_t>(span->last - span->first + 1, kMaxRangeBytes);
            r.status = 206;
            r.reason = "Partial Content";
            r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", offset, offset + length - 1, size));
        }
    }
    if (r.status == 200)
        r.reason = "OK";
    r.headers.emplace_back("Content-Length", std::to_string(length));
    // The headers already promise this length, so a short read becomes an error answer. HEAD skips
    // the read but reports the same length.
    if (method == "GET" && !read_span(fd, offset, static_cast<size_t>(length), r.body))
        return plain(500, "Internal Server Error", "the file changed while it was read");
    return r;
}

} // namespace kestrion::services
