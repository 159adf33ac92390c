/*
 * Checks and repairs UTF-8 byte strings. One decoder step, sequence, reports either the length of
 * a well-formed sequence or how many bytes of a broken one to skip; is_valid stops at the first
 * failure, while lossy replaces it and goes on. Each round moves on by at least one byte or
 * returns, so the loops end on any input.
 */
#include "support/utf8.hpp"

#include <cstdint>

namespace kestrion::utf8 {

namespace {
    // Length of the valid sequence at s[i], or 0 with `consumed` set to the invalid prefix length.
    std::size_t sequence(std::string_view s, std::size_t i, std::size_t& consumed)
    {
        auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
        std::uint8_t c = b(i);
        consumed = 1;
        if (c < 0x80)
            return 1;
        std::size_t len;
        // Only the second byte has a narrower range after some lead bytes: E0 and F0 exclude
        // overlong forms, ED excludes surrogates and F4 excludes values above U+10FFFF.
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else
            return 0;
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= s.size())
                return 0;
            std::uint8_t cc = b(i + k);
            if (k == 1 ? (cc < lo || cc > hi) : (cc < 0x80 || cc > 0xBF))
                return 0;
            // Bytes accepted so far belong to the broken prefix: E2 82 41 fails at 41 with
            // consumed 2, so lossy writes one U+FFFD and then keeps the A.
            consumed = k + 1;
        }
        return len;
    }
} // namespace

std::size_t sequence_length(std::string_view s)
{
    std::size_t consumed;
    return s.empty() ? 0 : sequence(s, 0, consumed);
}

bool is_valid(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        std::size_t consumed;
        auto n = sequence(s, i, consumed);
        if (!n)
            return false;
        i += n;
    }
    return true;
}

std::string lossy(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t consumed;
        auto n = sequence(s, i, consumed);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += consumed;
        }
    }
    return out;
}

} // namespace kestrion::utf8
