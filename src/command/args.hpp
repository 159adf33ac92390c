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
    Window,    // injected: the calling window
};

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

// Maps keep members in the order the caller sent them.
using TextMap = std::vector<std::pair<std::string, std::string>>;
using JsonMap = std::vector<std::pair<std::string, Json>>;

using ArgValue = std::variant<std::monostate, std::string, bool, std::uint32_t, std::uint64_t,
    std::optional<std::string>, std::optional<std::uint32_t>, std::vector<std::string>,
    std::optional<std::vector<std::string>>, TextMap, JsonMap, Json>;

// The arguments of one call, read and type-checked before the body runs.
class Args {
public:
    void add(std::string_view key, ArgValue value);

    const std::string& text(std::string_view key) const;
    bool flag(std::string_view key) const;
    std::uint32_t u32(std::string_view key) const;
    std::uint64_t u64(std::string_view key) const;
    const std::optional<std::string>& opt_text(std::string_view key) const;
    const std::optional<std::uint32_t>& opt_u32(std::string_view key) const;
    const std::vector<std::string>& list(std::string_view key) const;
    const std::optional<std::vector<std::string>>& opt_list(std::string_view key) const;
    const TextMap& text_map(std::string_view key) const;
    const JsonMap& json_map(std::string_view key) const;
    const Json& json(std::string_view key) const;

private:
    const ArgValue& find(std::string_view key) const;
    std::vector<std::pair<std::string, ArgValue>> m_values;
};

// Reads one argument by the dispatcher's type table; the error is the full reply text.
Result<ArgValue> read_arg(std::string_view command, const ArgSpec& arg, const Json& args);

// Reads every argument in declared order and stops at the first failure.
Result<Args> read_args(std::string_view command, const std::vector<ArgSpec>& specs, const Json& args);

// The JSON reader's description of a mismatch, e.g. "invalid type: string \"7\", expected u64".
std::string describe_mismatch(const Json& found, std::string_view expected);

} // namespace kestrion
