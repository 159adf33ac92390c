#pragma once

#include "command/args.hpp"
#include "support/json.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace kestrion {

enum class CommandMode { Sync, Async };

struct CommandSpec {
    std::string_view name;
    CommandMode mode;
    std::vector<ArgSpec> args; // in the order they are read and passed to the body
};

// All 60 commands of the interface.
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

// The argument kind as `kestrion-host --commands` prints it ("string", "option<u32>", …).
std::string_view arg_kind_name(ArgKind kind);

// The table as JSON, in table order: [{"name", "mode": "sync"|"async", "args": [{"name", "kind"}]}].
Json describe_commands();

} // namespace kestrion
