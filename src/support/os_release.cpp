/*
 * Looks up keys in os-release text and reads that text from disk. Lookups work on text the caller
 * passes in, so they need no file.
 */
#include "support/os_release.hpp"

#include <fstream>
#include <sstream>

namespace kestrion::os_release {

std::optional<std::string> raw_value(std::string_view text, std::string_view key)
{
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        // The size test guards the index, and the '=' test keeps ID from matching ID_LIKE=. A line
        // "KEY=" yields an empty string, not null.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            line.remove_prefix(key.size() + 1);
            return std::string(line);
        }
    }
    return std::nullopt;
}

std::optional<std::string> value(std::string_view text, std::string_view key)
{
    auto v = raw_value(text, key);
    // The length test keeps a lone quote character from counting as both ends of a pair.
    if (v && v->size() >= 2 && (v->front() == '"' || v->front() == '\'') && v->back() == v->front())
        *v = v->substr(1, v->size() - 2);
    return v;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string read_system()
{
    auto text = read_file("/etc/os-release");
    // An empty first file counts the same as an unreadable one, so both lead to the fallback.
    return text.empty() ? read_file("/usr/lib/os-release") : text;
}

} // namespace kestrion::os_release
