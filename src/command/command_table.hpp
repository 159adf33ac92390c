#pragma once

#include "command/command_row.hpp"
#include "support/json.hpp"

#include <span>
#include <string_view>

namespace kestrion {

// All 60 commands of the interface, each row with its body.
std::span<const CommandRow> command_table();
const CommandRow* find_command(std::string_view name);

// The argument kind as `kestrion-host --commands` prints it ("string", "option<u32>", …).
std::string_view arg_kind_name(ArgKind kind);

// The table as JSON, in table order: [{"name", "mode": "sync"|"async", "args": [{"name", "kind"}]}].
Json describe_commands(std::span<const CommandRow> rows = command_table());

} // namespace kestrion
