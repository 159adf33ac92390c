/*
 * Escapes text into JSON string form at the end of a buffer, carries finished JSON text inside a
 * Json value, and rewrites such text as ASCII. Both append_string overloads share one template
 * that picks a path by content: valid UTF-8 goes through append_escaped, which copies the
 * stretches between the positions next_escape reports, and anything else goes through dump_json.
 * Raw values are binary values marked by a subtype, which raw sets and raw_text checks before
 * take_raw_text empties the value.
 */
#include "support/json_text.hpp"

#include "support/json.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrion::json_text {

namespace {

    // Must pick the same bytes as the vector test in next_escape, or the output would depend on
    // where a character falls in the text.
    bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

    // A subtype no binary format here uses marks the raw text.
    constexpr std::uint64_t kRawSubtype = 0x4a53;

    constexpr char kHex[] = "0123456789abcdef";

    // Each nibble is masked, so v has to fit in 16 bits; to_ascii splits larger code points into
    // surrogates first.
    void append_u16(std::string& out, unsigned v)
    {
        char u[] = { '\\', 'u', kHex[(v >> 12) & 0xF], kHex[(v >> 8) & 0xF], kHex[(v >> 4) & 0xF], kHex[v & 0xF] };
        out.append(u, sizeof u);
    }

    bool is_ascii(std::string_view text)
    {
        // Eight bytes at a time: a top bit set in any of them marks a byte from 0x80 up.
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            // Copying through memcpy allows any alignment, and byte order does not matter because
            // the mask is the same for each byte.
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080808080808080ULL)
                return false;
        }
        return std::all_of(text.begin() + i, text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

    // The first position from `i` holding a character to escape, or the text's size; sixteen
    // bytes at a time where the processor allows, as replies run to megabytes.
    std::size_t next_escape(std::string_view text, std::size_t i)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1F);
        for (; i + 16 <= text.size(); i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            // SSE2 has no unsigned less-than for bytes, so control characters are found by
            // max(byte, 0x1F) == 0x1F; UTF-8 bytes from 0x80 up do not match.
            __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            // Bit n of the mask stands for byte n, so the trailing zeros give the first hit: mask
            // 0b1000 means i + 3.
            if (int mask = _mm_movemask_epi8(hit))
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
#endif
        // Covers a tail shorter than sixteen bytes, or the whole text without SSE2.
        for (; i < text.size(); ++i)
            if (needs_escape(static_cast<unsigned char>(text[i])))
                return i;
        return text.size();
    }

    void put(std::string& out, std::string_view text) { out.append(text); }
    void put(Bytes& out, std::string_view text) { append_text(out, text); }

    // The text escaped once, or (nested) escaped again as the text of a string inside a string.
    template<typename Out> void append_escaped(Out& out, std::string_view text, bool nested)
    {
        // Start of the text not yet copied; clean stretches go out in one piece between escapes.
        std::size_t run = 0;
        char u[6];
        for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
            auto c = static_cast<unsigned char>(text[i]);
            put(out, text.substr(run, i - run));
            run = i + 1;
            auto escaped = escape_of(c, u);
            if (!nested) {
                put(out, escaped);
                continue;
            }
            // The escape's own backslash and quote escaped once more, written in one go.
            char twice[12];
            // An escape has at most six characters, so twelve hold it even if each one doubled. A
            // newline's \n becomes \\n, and a quote's \" becomes \\\".
            std::size_t n = 0;
            for (char e : escaped) {
                if (e == '\\' || e == '"')
                    twice[n++] = '\\';
                twice[n++] = e;
            }
            put(out, std::string_view(twice, n));
        }
        put(out, text.substr(run));
    }

    template<typename Out> void append_string_to(Out& out, std::string_view text)
    {
        // Invalid UTF-8 is replaced the way the library replaces it.
        if (!is_ascii(text) && !utf8::is_valid(text)) {
            put(out, dump_json(Json(std::string(text))));
            return;
        }
        put(out, "\"");
        append_escaped(out, text, false);
        put(out, "\"");
    }

} // namespace

void append_string(std::string& out, std::string_view text) { append_string_to(out, text); }

void append_string(Bytes& out, std::string_view text) { append_string_to(out, text); }

void append_string_nested(std::string& out, std::string_view text)
{
    if (!is_ascii(text) && !utf8::is_valid(text)) {
        // Invalid bytes must be replaced before the second escaping, so this path runs two full
        // passes. The second pass adds plain outer quotes, which are cut off, while the quotes of
        // the first stay as \".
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

Json raw(std::string_view text) { return Json::binary(Bytes(text.begin(), text.end()), kRawSubtype); }

Json raw(Bytes&& text) { return Json::binary(std::move(text), kRawSubtype); }

std::optional<Bytes> take_raw_text(Json& value)
{
    if (!raw_text(value))
        return std::nullopt;
    Bytes& bytes = value.get_binary();
    // Only the bytes are swapped out; the subtype stays, so raw_text still recognises the value.
    return std::exchange(bytes, Bytes());
}

const Bytes* raw_text(const Json& value)
{
    if (!value.is_binary())
        return nullptr;
    const auto& bin = value.get_binary();
    if (!bin.has_subtype() || bin.subtype() != kRawSubtype)
        return nullptr;
    return &bin;
}

// Needs no tracking of strings, since in valid JSON the characters it rewrites occur only inside
// them. The input should be valid UTF-8, as sequences are not checked.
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
