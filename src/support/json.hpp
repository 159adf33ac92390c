#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrion {

// Member order matters to the interface and to stored files, so every JSON value keeps it.
using Json = nlohmann::ordered_json;

// Maps keep members in the order the caller sent them.
using TextMap = std::vector<std::pair<std::string, std::string>>;
using JsonMap = std::vector<std::pair<std::string, Json>>;

// Copying, dumping and comparing recurse once per level (and so does growing an object while
// parsing), so text read from outside (files, answers of servers) deeper than this is refused
// as not JSON. Messages from the page are held to a lower limit by the router.
inline constexpr std::size_t kMaxJsonDepth = 512;

// True when value nests more than limit levels of arrays and objects (`{}` is one level).
// Walks with its own stack, so any depth is safe to measure.
inline bool json_deeper_than(const Json& value, std::size_t limit)
{
    std::vector<std::pair<const Json*, std::size_t>> todo;
    if (value.is_structured())
        todo.emplace_back(&value, 1);
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (depth > limit)
            return true;
        for (const auto& child : *v)
            if (child.is_structured())
                todo.emplace_back(&child, depth + 1);
    }
    return false;
}

// The same question on JSON text, before anything is built; only exact for valid JSON, which
// is all that the parser takes anyway.
inline bool json_text_deeper_than(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Compact by default; invalid UTF-8 is replaced instead of throwing.
inline std::string dump_json(const Json& value, int indent = -1)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Strict JSON read as the library reads it (the same values and types, the same refusals, a
// byte order mark allowed), several times faster on long strings, keeping at most keep_levels
// levels of arrays and objects. Deeper ones are left out as the library's parser callback leaves
// them: an array drops the element; in an object, a cut array leaves its member as a discarded
// value and a cut object removes the first discarded member; a top level left out reads as null. Nothing deeper is ever
// built, which matters: growing an object copies its members, and a copy recurses once per level. Discarded when not
// JSON.
Json parse_json_levels(std::string_view text, std::size_t keep_levels);

// Parses without throwing; a discarded value means the text was not JSON or nested deeper
// than kMaxJsonDepth.
inline Json parse_json(std::string_view text)
{
    if (json_text_deeper_than(text, kMaxJsonDepth))
        return Json(Json::value_t::discarded);
    return parse_json_levels(text, kMaxJsonDepth);
}

// Parses keeping at most keep_levels levels of arrays and objects, so that the result nests
// exactly keep_levels deep and a later depth check still sees it as too deep.
inline Json parse_json_cut(std::string_view text, std::size_t keep_levels)
{
    return parse_json_levels(text, keep_levels);
}

} // namespace kestrion
