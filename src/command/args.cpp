/*
 * Turns a call's JSON arguments into typed values, one for each spec. read_args walks the specs
 * and calls read_arg, which picks a check by kind and wraps a mismatch text with the argument's
 * key and the command's name. The alternative stored in each ArgValue has to be the one the row's
 * body later takes out, so the optional kinds store an optional even when it is empty.
 */
#include "command/args.hpp"

#include <fmt/format.h>
#include <limits>

namespace kestrion {

// Integers return early because they are worded as an invalid value, while other kinds are an
// invalid type. So -1 read as u32 gives "invalid value: integer `-1`, expected u32", and 7 where
// text is wanted also reads as an invalid value.
std::string describe_mismatch(const Json& found, std::string_view expected)
{
    std::string what;
    switch (found.type()) {
    case Json::value_t::null:
        what = "null";
        break;
    case Json::value_t::boolean:
        what = fmt::format("boolean `{}`", found.get<bool>());
        break;
    case Json::value_t::string:
        what = fmt::format("string {}", dump_json(found));
        break;
    case Json::value_t::number_integer:
        return fmt::format("invalid value: integer `{}`, expected {}", found.get<std::int64_t>(), expected);
    case Json::value_t::number_unsigned:
        return fmt::format("invalid value: integer `{}`, expected {}", found.get<std::uint64_t>(), expected);
    case Json::value_t::number_float:
        what = fmt::format("floating point `{}`", dump_json(found));
        break;
    case Json::value_t::array:
        what = "sequence";
        break;
    case Json::value_t::object:
        what = "map";
        break;
    // Binary and discarded values land here.
    default:
        what = "value";
        break;
    }
    return fmt::format("invalid type: {}, expected {}", what, expected);
}

namespace {

    Result<std::string> as_text(const Json& v)
    {
        if (!v.is_string())
            return make_error(describe_mismatch(v, "a string"));
        return v.get<std::string>();
    }

    template<typename T> Result<T> as_unsigned(const Json& v, std::string_view name)
    {
        // A negative integer or one beyond the range is a value error; other kinds are type errors.
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            // For u32, 4294967295 is accepted and 4294967296 is refused; for u64 the test always
            // holds.
            if (u <= std::numeric_limits<T>::max())
                return static_cast<T>(u);
            return make_error(describe_mismatch(v, name));
        }
        // Covers a non-negative integer stored as signed, as when the JSON was built from a C++
        // int. The sign is tested before the cast because -1 would otherwise become
        // 18446744073709551615 and pass as a u64. A float such as 7.0 fails both branches.
        if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
            auto u = static_cast<std::uint64_t>(v.get<std::int64_t>());
            if (u <= std::numeric_limits<T>::max())
                return static_cast<T>(u);
        }
        return make_error(describe_mismatch(v, name));
    }

    // One element that is not a string refuses the whole list, and the error describes that
    // element without its position. An empty array gives an empty list.
    Result<std::vector<std::string>> as_text_list(const Json& v)
    {
        if (!v.is_array())
            return make_error(describe_mismatch(v, "a sequence"));
        std::vector<std::string> out;
        out.reserve(v.size());
        for (auto& e : v) {
            if (!e.is_string())
                return make_error(describe_mismatch(e, "a string"));
            out.push_back(e.get<std::string>());
        }
        return out;
    }

} // namespace

// The optional kinds treat an absent key and an explicit null alike. JsonValue accepts null but
// not absence, and the remaining kinds read from the object report absence as a missing key and
// null as a type mismatch.
Result<ArgValue> read_arg(std::string_view command, const ArgSpec& arg, const Json& args)
{
    auto fail = [&](const std::string& detail) -> Result<ArgValue> {
        return make_error(fmt::format("invalid args `{}` for command `{}`: {}", arg.key, command, detail));
    };
    // Returns before the lookup, so a member sent under an injected argument's key has no effect.
    if (arg.kind == ArgKind::AppHandle || arg.kind == ArgKind::Window)
        return ArgValue {};

    // Stays null when args is not an object, so every key then counts as missing.
    const Json* value = nullptr;
    if (args.is_object()) {
        auto it = args.find(std::string(arg.key));
        if (it != args.end())
            value = &*it;
    }
    if (!value) {
        switch (arg.kind) {
        case ArgKind::OptText:
            // An empty optional, not an empty ArgValue: the body's value is fetched with std::get
            // on the optional type, which would throw on std::monostate.
            return ArgValue { std::optional<std::string> {} };
        case ArgKind::OptU32:
            return ArgValue { std::optional<std::uint32_t> {} };
        case ArgKind::OptTextList:
            return ArgValue { std::optional<std::vector<std::string>> {} };
        default:
            // The names appear twice in the reply: for key path of command open it reads "invalid
            // args `path` for command `open`: command open missing required key path".
            return fail(fmt::format("command {} missing required key {}", command, arg.key));
        }
    }
    const Json& v = *value;
    switch (arg.kind) {
    case ArgKind::Text: {
        auto r = as_text(v);
        return r ? Result<ArgValue>(ArgValue { *r }) : fail(r.error());
    }
    case ArgKind::Flag:
        if (!v.is_boolean())
            return fail(describe_mismatch(v, "a boolean"));
        return ArgValue { v.get<bool>() };
    case ArgKind::U32: {
        auto r = as_unsigned<std::uint32_t>(v, "u32");
        return r ? Result<ArgValue>(ArgValue { *r }) : fail(r.error());
    }
    case ArgKind::U64: {
        auto r = as_unsigned<std::uint64_t>(v, "u64");
        return r ? Result<ArgValue>(ArgValue { *r }) : fail(r.error());
    }
    case ArgKind::OptText: {
        if (v.is_null())
            return ArgValue { std::optional<std::string> {} };
        auto r = as_text(v);
        // Wrapped in an optional on purpose, since a bare string would select the variant's
        // std::string alternative.
        return r ? Result<ArgValue>(ArgValue { std::optional<std::string> { *r } }) : fail(r.error());
    }
    case ArgKind::OptU32: {
        if (v.is_null())
            return ArgValue { std::optional<std::uint32_t> {} };
        auto r = as_unsigned<std::uint32_t>(v, "u32");
        return r ? Result<ArgValue>(ArgValue { std::optional<std::uint32_t> { *r } }) : fail(r.error());
    }
    case ArgKind::TextList: {
        auto r = as_text_list(v);
        return r ? Result<ArgValue>(ArgValue { std::move(*r) }) : fail(r.error());
    }
    case ArgKind::OptTextList: {
        if (v.is_null())
            return ArgValue { std::optional<std::vector<std::string>> {} };
        auto r = as_text_list(v);
        return r ? Result<ArgValue>(ArgValue { std::optional<std::vector<std::string>> { std::move(*r) } })
                 : fail(r.error());
    }
    case ArgKind::TextMap: {
        if (!v.is_object())
            return fail(describe_mismatch(v, "a map"));
        TextMap out;
        // A single value that is not a string refuses the whole map.
        for (auto& [k, e] : v.items()) {
            if (!e.is_string())
                return fail(describe_mismatch(e, "a string"));
            out.emplace_back(k, e.get<std::string>());
        }
        return ArgValue { std::move(out) };
    }
    case ArgKind::JsonMap: {
        if (!v.is_object())
            return fail(describe_mismatch(v, "a map"));
        JsonMap out;
        // Values are kept as they are, of any JSON type and null included; only the outer shape is
        // checked.
        for (auto& [k, e] : v.items())
            out.emplace_back(k, e);
        return ArgValue { std::move(out) };
    }
    case ArgKind::JsonValue:
        return ArgValue { v };
    // Both kinds have already returned above; naming them keeps the switch complete.
    case ArgKind::AppHandle:
    case ArgKind::Window:
        break;
    }
    return ArgValue {};
}

Result<ArgValues> read_args(std::string_view command, const std::vector<ArgSpec>& specs, const Json& args)
{
    ArgValues out;
    out.reserve(specs.size());
    // Injected arguments push an empty value too, which keeps index i of the result on spec i, as
    // the body's readers fetch by position. On a failure the values read so far are dropped.
    for (auto& arg : specs)
        out.push_back(TRY(read_arg(command, arg, args)));
    return out;
}

} // namespace kestrion
