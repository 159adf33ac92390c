#pragma once

// Appends JSON text directly to a buffer, for replies too large to build as values first. The
// bytes are exactly those dump_json writes for the same values.
#include "support/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion::json_text {

// The buffer a raw value is carried in (see raw below): text written straight into it is never
// copied on its way to a transport.
using Bytes = std::vector<std::uint8_t>;

// The buffer's bytes as text.
inline std::string_view text_of(const Bytes& bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// Text that is JSON already (punctuation, member names, numbers), appended as it is.
inline void append_text(Bytes& out, std::string_view text)
{
    auto p = reinterpret_cast<const std::uint8_t*>(text.data());
    out.insert(out.end(), p, p + text.size());
}

// The text as a JSON string, quotes included.
void append_string(std::string& out, std::string_view text);
void append_string(Bytes& out, std::string_view text);

// The text's JSON string as it reads inside another JSON string: what append_string writes,
// escaped once more.
void append_string_nested(std::string& out, std::string_view text);

inline void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void append_bool(Bytes& out, bool value) { append_text(out, value ? "true" : "false"); }

// A reply value whose JSON text is already written, carried through the command layer without
// being parsed; the transports splice the text in where the value goes (valid JSON text only).
Json raw(std::string_view text);
// Takes the buffer over as it is: a writer that leaves kWrapRoom spare capacity after its text
// lets the desktop transport wrap the text as a script in the same buffer.
Json raw(Bytes&& text);
inline constexpr std::size_t kWrapRoom = 32;
// The raw value's buffer, taken out of the value (left an empty raw value), or null for any other value.
std::optional<Bytes> take_raw_text(Json& value);
// The text of a raw value, or null for any other value.
const Bytes* raw_text(const Json& value);

// The JSON text with every character from U+007F up written as a \u escape, as dump_json does
// when asked for ASCII.
std::string to_ascii(std::string_view text);

} // namespace kestrion::json_text
