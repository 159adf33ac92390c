#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace kestrion {

// Member order matters to the interface and to stored files, so every JSON value keeps it.
using Json = nlohmann::ordered_json;

// Maps keep members in the order the caller sent them.
using TextMap = std::vector<std::pair<std::string, std::string>>;
using JsonMap = std::vector<std::pair<std::string, Json>>;

// Compact by default; invalid UTF-8 is replaced instead of throwing.
inline std::string dump_json(const Json& value, int indent = -1)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Parses without throwing; a discarded value means the text was not JSON.
inline Json parse_json(std::string_view text)
{
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

} // namespace kestrion
