#pragma once

// Appends JSON text directly to a buffer, for replies too large to build as values first. The
// bytes are exactly those dump_json writes for the same values.
#include "support/json.hpp"

#include <string>
#include <string_view>

namespace kestrion::json_text {

// The text as a JSON string, quotes included.
void append_string(std::string& out, std::string_view text);

// The text's JSON string as it reads inside another JSON string: what append_string writes,
// escaped once more.
void append_string_nested(std::string& out, std::string_view text);

inline void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// A reply value whose JSON text is already written, carried through the command layer without
// being parsed; the transports splice the text in where the value goes (valid JSON text only).
Json raw(std::string_view text);
// The text of a raw value, or null for any other value.
const std::vector<std::uint8_t>* raw_text(const Json& value);

// The JSON text with every character from U+007F up written as a \u escape, as dump_json does
// when asked for ASCII.
std::string to_ascii(std::string_view text);

} // namespace kestrion::json_text
