#pragma once

// The os-release file (os-release(5)): KEY=value lines, values optionally quoted.
#include <optional>
#include <string>
#include <string_view>

namespace kestrion::os_release {

// The text after "KEY=" on the first line that starts with it, exactly as written.
std::optional<std::string> raw_value(std::string_view text, std::string_view key);
// The same without one pair of matching outer quotes.
std::optional<std::string> value(std::string_view text, std::string_view key);

// The file's text: /etc/os-release, else /usr/lib/os-release; empty when neither can be read.
std::string read_system();
std::string read_file(const std::string& path);

} // namespace kestrion::os_release
