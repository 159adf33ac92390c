#pragma once

// The command service for the companion programs: names, where they are looked up, and the
// event names a spawned child reports under.
#include "support/expected.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrion::services {

// The program file of a companion-program scope name ("cli" -> "qzp", ...), resolved inside
// <app data dir>/.dependencies and nowhere else.
Result<std::filesystem::path> resolve_companion(std::string_view name);

// "command:<id>:stdout", "command:<id>:stderr", "command:<id>:error", "command:<id>:close".
std::string command_event(std::string_view id, std::string_view kind);

} // namespace kestrion::services
