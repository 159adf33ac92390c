#pragma once

#include "support/expected.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kestrion {

enum class ArgKind {
    Text,
    Flag,
    U32,
    U64,
    OptText,
    OptU32,
    TextList,
    OptTextList,
    TextMap,
    JsonMap,
    JsonValue,
    AppHandle, // injected: never read from the argument object
    Window, // injected: the calling window
};

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

using ArgValue = std::variant<std::monostate, std::string, bool, std::uint32_t, std::uint64_t,
    std::optional<std::string>, std::optional<std::uint32_t>, std::vector<std::string>,
    std::optional<std::vector<std::string>>, TextMap, JsonMap, Json>;

// The values of one call's arguments, read and type-checked in declared order before the body
// runs (injected arguments hold no value).
using ArgValues = std::vector<ArgValue>;

// Reads one argument by the dispatcher's type table; the error is the full reply text.
Result<ArgValue> read_arg(std::string_view command, const ArgSpec& arg, const Json& args);

// Reads every argument in declared order and stops at the first failure.
Result<ArgValues> read_args(std::string_view command, const std::vector<ArgSpec>& specs, const Json& args);

// The JSON reader's description of a mismatch, e.g. "invalid type: string \"7\", expected u64".
std::string describe_mismatch(const Json& found, std::string_view expected);

} // namespace kestrion
