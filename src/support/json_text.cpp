#include "support/json_text.hpp"

#include "support/json.hpp"
#include "support/utf8.hpp"

namespace kestrion::json_text {

namespace {

    bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

} // namespace

void append_string(std::string& out, std::string_view text)
{
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // Invalid UTF-8 is replaced the way the library replaces it.
    if (!ascii && !utf8::is_valid(text)) {
        out += dump_json(Json(std::string(text)));
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape(c))
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char u[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF] };
            out.append(u, sizeof u);
        }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

} // namespace kestrion::json_text
