#include "support/json_text.hpp"

#include "support/json.hpp"
#include "support/utf8.hpp"

#include <algorithm>

namespace kestrion::json_text {

namespace {

    bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

    // A subtype no binary format here uses marks the raw text.
    constexpr std::uint64_t kRawSubtype = 0x4a53;

    constexpr char kHex[] = "0123456789abcdef";

    void append_u16(std::string& out, unsigned v)
    {
        char u[] = { '\\', 'u', kHex[(v >> 12) & 0xF], kHex[(v >> 8) & 0xF], kHex[(v >> 4) & 0xF], kHex[v & 0xF] };
        out.append(u, sizeof u);
    }

    bool is_ascii(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // How JSON writes one character inside a string.
    std::string_view escape_of(unsigned char c, char (&u)[6])
    {
        switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            u[0] = '\\';
            u[1] = 'u';
            u[2] = '0';
            u[3] = '0';
            u[4] = kHex[c >> 4];
            u[5] = kHex[c & 0xF];
            return { u, sizeof u };
        }
    }

    // The text escaped once, or (nested) escaped again as the text of a string inside a string.
    void append_escaped(std::string& out, std::string_view text, bool nested)
    {
        std::size_t run = 0;
        char u[6];
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (!needs_escape(c))
                continue;
            out.append(text.data() + run, i - run);
            run = i + 1;
            auto escaped = escape_of(c, u);
            if (!nested) {
                out.append(escaped);
                continue;
            }
            for (char e : escaped) {
                if (e == '\\' || e == '"')
                    out += '\\';
                out += e;
            }
        }
        out.append(text.data() + run, text.size() - run);
    }

} // namespace

void append_string(std::string& out, std::string_view text)
{
    // Invalid UTF-8 is replaced the way the library replaces it.
    if (!is_ascii(text) && !utf8::is_valid(text)) {
        out += dump_json(Json(std::string(text)));
        return;
    }
    out += '"';
    append_escaped(out, text, false);
    out += '"';
}

void append_string_nested(std::string& out, std::string_view text)
{
    if (!is_ascii(text) && !utf8::is_valid(text)) {
        std::string once;
        append_string(once, text);
        std::string twice;
        append_string(twice, once);
        out.append(twice, 1, twice.size() - 2);
        return;
    }
    out += "\\\"";
    append_escaped(out, text, true);
    out += "\\\"";
}

Json raw(std::string_view text)
{
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kRawSubtype);
}

const std::vector<std::uint8_t>* raw_text(const Json& value)
{
    if (!value.is_binary())
        return nullptr;
    const auto& bin = value.get_binary();
    if (!bin.has_subtype() || bin.subtype() != kRawSubtype)
        return nullptr;
    return &bin;
}

std::string to_ascii(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x7F) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (cp <= 0xFFFF) {
            append_u16(out, static_cast<unsigned>(cp));
        } else {
            cp -= 0x10000;
            append_u16(out, 0xD800 + static_cast<unsigned>(cp >> 10));
            append_u16(out, 0xDC00 + static_cast<unsigned>(cp & 0x3FF));
        }
        i = std::min(i + len, text.size());
        run = i;
    }
    out.append(text.data() + run, text.size() - run);
    return out;
}

} // namespace kestrion::json_text
