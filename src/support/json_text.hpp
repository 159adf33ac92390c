#pragma once

// Appends JSON text directly to a buffer, for replies too large to build as values first. The
// bytes are exactly those dump_json writes for the same values.
#include <string>
#include <string_view>

namespace kestrion::json_text {

// The text as a JSON string, quotes included.
void append_string(std::string& out, std::string_view text);

inline void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

} // namespace kestrion::json_text
