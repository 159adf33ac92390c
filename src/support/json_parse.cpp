/*
 * Parses JSON text into ordered values in one forward pass, keeping containers only down to a
 * given depth. Reader::run() handles what surrounds the value, and parse() walks nested containers
 * with an explicit stack of frames instead of recursion. Scalars, keys and strings are read by
 * small methods that share the position m_p; the first one to return false ends the parse, and
 * run() then returns a discarded value. Containers below the limit are still checked for syntax,
 * but their contents are dropped as they are read.
 */
#include "support/json.hpp"

#include "support/hex.hpp"
#include "support/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace kestrion {

namespace {

    // Just the four characters JSON allows; std::isspace would also accept a vertical tab or a
    // form feed.
    bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Expects a code point up to 0x10FFFF that is no surrogate, which read_escape ensures. 0x20AC
    // takes the three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C, giving E2 82 AC.
    void append_utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // strtod reads the decimal point of the process's locale, which GTK sets from the user's.
    double c_strtod(const std::string& token)
    {
        // Made on first use and kept for the life of the process, so numbers do not each pay for a
        // new locale.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return strtod_l(token.c_str(), nullptr, c_locale);
    }

    // Serves one text: m_p only moves forward. A method that succeeds leaves it just past what it
    // read; after a failure the position and any partial output no longer matter. The text is not
    // copied and must outlive the reader.
    class Reader {
    public:
        Reader(std::string_view text, std::size_t keep_levels)
            : m_p(text.data())
            , m_end(text.data() + text.size())
            , m_limit(keep_levels)
        {
        }

        Json run()
        {
            // A byte order mark is allowed at the very start, and only a whole one.
            if (m_p < m_end && static_cast<unsigned char>(*m_p) == 0xEF) {
                // The length is tested first, so a text of one or two bytes is not read past its
                // end.
                if (m_end - m_p < 3 || static_cast<unsigned char>(m_p[1]) != 0xBB
                    || static_cast<unsigned char>(m_p[2]) != 0xBF)
                    return discarded();
                m_p += 3;
            }
            Json root;
            if (!parse(root))
                return discarded();
            skip_space();
            // As in the library, a NUL byte ends the text.
            if (m_p != m_end && *m_p != '\0')
                return discarded();
            return root;
        }

    private:
        // One open container on the stack. For an object, key holds the name of the member whose
        // value is being read.
        struct Frame {
            Json container; // null when this level is left out
            bool array;
            bool kept;
            std::string key;
        };

        static Json discarded() { return Json(Json::value_t::discarded); }

        void skip_space()
        {
            while (m_p < m_end && is_space(*m_p))
                ++m_p;
        }

        bool at(char c) const { return m_p < m_end && *m_p == c; }

        // Reads the members' values and the containers around them without recursing, so any
        // depth is only a longer stack.
        bool parse(Json& root)
        {
            // Each round of the outer loop reads the start of one value; the inner loop then files
            // finished values into their parents.
            std::vector<Frame> frames;
            for (;;) {
                // A value is due.
                skip_space();
                if (m_p == m_end)
                    return false;
                Json value;
                bool left_out = false;
                bool left_out_array = false;
                // False inside a container that is being left out, so everything below it is left
                // out as well.
                bool keep_here = frames.empty() || frames.back().kept;
                char c = *m_p;
                if (c == '[' || c == '{') {
                    ++m_p;
                    // frames.size() counts the levels already open. With a limit of 1, "[1,[2]]"
                    // keeps the outer array (0 < 1) but not the inner one (1 < 1 fails), and the
                    // result is [1].
                    bool kept = keep_here && frames.size() < m_limit;
                    bool array = c == '[';
                    frames.push_back({ kept ? (array ? Json::array() : Json::object()) : Json(), array, kept, {} });
                    skip_space();
                    // An empty container has to be caught here, because after a comma a value or
                    // key is required: "[1,]" fails.
                    if (at(array ? ']' : '}')) {
                        ++m_p;
                    } else {
                        if (!array && !read_key(frames.back()))
                            return false;
                        // The container stays open on the stack, and the next round reads its
                        // first value.
                        continue;
                    }
                    left_out = !frames.back().kept;
                    left_out_array = array;
                    // Moved out before the frame that owns it is popped.
                    value = std::move(frames.back().container);
                    frames.pop_back();
                } else if (!read_scalar(value, keep_here)) {
                    return false;
                }
                // The value is whole: hand it up, closing every container it ends.
                for (;;) {
                    if (frames.empty()) {
                        // A top level left out reads as null.
                        root = left_out ? Json(nullptr) : std::move(value);
                        return true;
                    }
                    Frame& top = frames.back();
                    // Values inside a container that is left out are dropped here, having been
                    // read only to check them.
                    if (top.kept) {
                        if (top.array) {
                            if (!left_out)
                                top.container.push_back(std::move(value));
                        } else if (left_out) {
                            leave_out_member(top.container, top.key, left_out_array);
                        } else {
                            // A repeated key overwrites the earlier value and keeps the earlier
                            // position.
                            top.container[top.key] = std::move(value);
                        }
                    }
                    skip_space();
                    if (at(',')) {
                        ++m_p;
                        // The next key is read right away, so the outer loop starts at a value in
                        // objects and arrays alike.
                        if (!top.array) {
                            skip_space();
                            if (!read_key(top))
                                return false;
                        }
                        break;
                    }
                    if (!at(top.array ? ']' : '}'))
                        return false;
                    ++m_p;
                    // The closed container becomes the value to hand up, and the loop repeats for
                    // its parent. All three reads go through top, which pop_back() invalidates, so
                    // they come first.
                    left_out = !top.kept;
                    left_out_array = top.array;
                    value = std::move(top.container);
                    frames.pop_back();
                }
            }
        }

        // The library's callback parser marks the member as discarded; an object left out then
        // takes the first discarded member of its parent away, an array leaves the mark.
        static void leave_out_member(Json& parent, const std::string& key, bool array)
        {
            parent[key] = discarded();
            if (array)
                return;
            // With a limit of 1, {"a":[],"b":{}} first marks a. For b it marks b as well and then
            // removes a, the first mark found, so b remains as a discarded member.
            for (auto it = parent.begin(); it != parent.end(); ++it) {
                if (it->is_discarded()) {
                    // Erasing invalidates the iterator, so the loop must end here.
                    parent.erase(it);
                    return;
                }
            }
        }

        bool read_key(Frame& frame)
        {
            if (!at('"'))
                return false;
            // The frame is reused for each member, and read_string appends, so the previous name
            // has to go first.
            frame.key.clear();
            if (!read_string(frame.key))
                return false;
            skip_space();
            if (!at(':'))
                return false;
            ++m_p;
            return true;
        }

        // The caller has made sure that a character is left. A scalar that is not to be kept is
        // still checked in full, and parse() drops it.
        bool read_scalar(Json& out, bool keep)
        {
            char c = *m_p;
            if (c == '"') {
                std::string text;
                if (!read_string(text))
                    return false;
                if (keep)
                    out = Json(std::move(text));
                return true;
            }
            if (c == '-' || (c >= '0' && c <= '9'))
                return read_number(out);
            // The length is compared first so that memcmp stays inside the text. What follows the
            // word is not looked at: "truex" passes here and fails in the caller, which finds an x
            // where a comma, a bracket or the end should be.
            auto word = [&](std::string_view w) {
                if (static_cast<std::size_t>(m_end - m_p) < w.size() || std::memcmp(m_p, w.data(), w.size()) != 0)
                    return false;
                m_p += w.size();
                return true;
            };
            if (word("true"))
                out = true;
            else if (word("false"))
                out = false;
            else if (word("null"))
                out = nullptr;
            else
                return false;
            return true;
        }

        bool read_number(Json& out)
        {
            const char* start = m_p;
            auto digits = [&] {
                const char* from = m_p;
                while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                    ++m_p;
                return m_p > from;
            };
            bool negative = at('-');
            if (negative)
                ++m_p;
            // A leading zero stands alone: in "01" the 1 is left over, and the caller refuses it.
            if (at('0'))
                ++m_p;
            else if (!digits())
                return false;
            bool integer = true;
            if (at('.')) {
                ++m_p;
                integer = false;
                if (!digits())
                    return false;
            }
            if (at('e') || at('E')) {
                ++m_p;
                integer = false;
                if (at('+') || at('-'))
                    ++m_p;
                if (!digits())
                    return false;
            }
            if (integer) {
                // As the library: a whole number that fits its integer type is kept as one.
                if (negative) {
                    // Digits after a minus sign go to the signed type, so "-0" becomes the integer
                    // 0.
                    std::int64_t v = 0;
                    if (std::from_chars(start, m_p, v).ec == std::errc {}) {
                        out = Json(v);
                        return true;
                    }
                } else {
                    // A number too large for the type falls through to the double below:
                    // 18446744073709551616 is one more than 64 bits hold.
                    std::uint64_t v = 0;
                    if (std::from_chars(start, m_p, v).ec == std::errc {}) {
                        out = Json(v);
                        return true;
                    }
                }
            }
            double v = c_strtod(std::string(start, m_p));
            // A number beyond the range of a double, such as 1e999, comes back as infinity and is
            // refused.
            if (!std::isfinite(v))
                return false;
            out = Json(v);
            return true;
        }

        bool read_hex4(unsigned& cp)
        {
            if (m_end - m_p < 4)
                return false;
            // Each digit shifts the earlier ones up by four bits: "0041" gives 4 * 16 + 1 = 65.
            cp = 0;
            for (int i = 0; i < 4; ++i) {
                int d = hex_digit_value(m_p[i]);
                if (d < 0)
                    return false;
                cp = cp * 16 + static_cast<unsigned>(d);
            }
            m_p += 4;
            return true;
        }

        // The opening quote is at m_p. Refuses what the library refuses: control characters,
        // unknown escapes, lone surrogates and bytes that are not UTF-8.
        bool read_string(std::string& out)
        {
            ++m_p;
            // Sized once: a long text grown by doubling is copied over and over.
            if (const char* close = closing_quote(); close - m_p > 64)
                out.reserve(out.size() + static_cast<std::size_t>(close - m_p));
            for (;;) {
                // Plain ASCII is gathered into runs and appended in one go; only quotes,
                // backslashes, control characters and bytes from 0x80 up end a run.
                const char* run = m_p;
                while (m_p < m_end) {
                    // Unsigned, because with a signed char the bytes from 0x80 up would be
                    // negative and pass for control characters.
                    auto b = static_cast<unsigned char>(*m_p);
                    if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80)
                        break;
                    ++m_p;
                }
                out.append(run, m_p);
                // The text ended before the closing quote.
                if (m_p == m_end)
                    return false;
                auto b = static_cast<unsigned char>(*m_p);
                if (b == '"') {
                    ++m_p;
                    return true;
                }
                if (b < 0x20)
                    return false;
                if (b == '\\') {
                    if (!read_escape(out))
                        return false;
                    continue;
                }
                if (!read_utf8(out))
                    return false;
            }
        }

        // Where the string that starts at m_p ends (at most): the first quote after an even run
        // of backslashes, or the end of the text.
        const char* closing_quote() const
        {
            // Serves only to size the buffer, so it validates nothing. The distance is an upper
            // bound, since no escape decodes to more bytes than it is written with. In a\"b" the
            // first quote follows one backslash and is skipped; the second follows none and is the
            // end.
            const char* q = m_p;
            while (const void* hit = std::memchr(q, '"', static_cast<std::size_t>(m_end - q))) {
                q = static_cast<const char*>(hit);
                const char* b = q;
                while (b > m_p && b[-1] == '\\')
                    --b;
                if ((q - b) % 2 == 0)
                    return q;
                ++q;
            }
            return m_end;
        }

        bool read_escape(std::string& out)
        {
            // Steps over the backslash, which may be the last byte of the text.
            ++m_p;
            if (m_p == m_end)
                return false;
            char e = *m_p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u': {
                unsigned cp = 0;
                if (!read_hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false;
                }
                append_utf8(out, cp);
                return true;
            }
            default:
                return false;
            }
        }

        bool read_utf8(std::string& out)
        {
            // Looks at the bytes from m_p to the end of the text; a length of 0 is taken as
            // invalid and fails the string.
            std::size_t n = utf8::sequence_length(std::string_view(m_p, static_cast<std::size_t>(m_end - m_p)));
            if (n == 0)
                return false;
            out.append(m_p, n);
            m_p += n;
            return true;
        }

        // The next unread byte; m_end is one past the last, so it must be compared before each
        // read.
        const char* m_p;
        const char* m_end;
        std::size_t m_limit;
    };

} // namespace

Json parse_json_levels(std::string_view text, std::size_t keep_levels) { return Reader(text, keep_levels).run(); }

} // namespace kestrion
