#pragma once

// How a row of the command table ties its argument readers to its body: the readers' values are
// handed to the body as typed parameters, in row order, so a body can use no argument its row
// does not declare and the compiler checks each parameter's type against its reader.
#include "command/args.hpp"
#include "command/context.hpp"
#include "support/json_text.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrion {

enum class CommandMode { Sync, Async };

// Runs a row's body on the values its readers produced (moved out of `values`).
using CommandBody = std::function<Result<Json>(ArgValues& values, const CallContext& ctx)>;

struct CommandRow {
    std::string_view name;
    CommandMode mode;
    std::vector<ArgSpec> args; // in the order they are read and passed to the body
    CommandBody body;
};

namespace arg {

    template<ArgKind K> struct Key {
        std::string_view name;
    };

    // The C++ type each reader hands the body.
    template<ArgKind K> struct ValueOf;
    template<> struct ValueOf<ArgKind::Text> {
        using type = std::string;
    };
    template<> struct ValueOf<ArgKind::Flag> {
        using type = bool;
    };
    template<> struct ValueOf<ArgKind::U32> {
        using type = std::uint32_t;
    };
    template<> struct ValueOf<ArgKind::U64> {
        using type = std::uint64_t;
    };
    template<> struct ValueOf<ArgKind::OptText> {
        using type = std::optional<std::string>;
    };
    template<> struct ValueOf<ArgKind::OptU32> {
        using type = std::optional<std::uint32_t>;
    };
    template<> struct ValueOf<ArgKind::TextList> {
        using type = std::vector<std::string>;
    };
    template<> struct ValueOf<ArgKind::OptTextList> {
        using type = std::optional<std::vector<std::string>>;
    };
    template<> struct ValueOf<ArgKind::TextMap> {
        using type = TextMap;
    };
    template<> struct ValueOf<ArgKind::JsonMap> {
        using type = JsonMap;
    };
    template<> struct ValueOf<ArgKind::JsonValue> {
        using type = Json;
    };

    constexpr Key<ArgKind::Text> text(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::Flag> flag(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::U32> u32(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::U64> u64(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::OptText> opt_text(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::OptU32> opt_u32(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::TextList> list(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::OptTextList> opt_list(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::TextMap> text_map(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::JsonMap> json_map(std::string_view k) { return { k }; }
    constexpr Key<ArgKind::JsonValue> json(std::string_view k) { return { k }; }
    // Injected: the body gets the application handle (AppContext&) or the call (const CallContext&).
    constexpr Key<ArgKind::AppHandle> app(std::string_view k = "handle") { return { k }; }
    constexpr Key<ArgKind::Window> window(std::string_view k = "window") { return { k }; }

    template<ArgKind... K> struct List {
        std::array<std::string_view, sizeof...(K)> keys;
    };

    template<ArgKind... K> constexpr List<K...> args(Key<K>... keys) { return { { keys.name... } }; }

    template<ArgKind K> decltype(auto) take(ArgValue& value, const CallContext& ctx)
    {
        if constexpr (K == ArgKind::AppHandle)
            return (ctx.app);
        else if constexpr (K == ArgKind::Window)
            return (ctx);
        else
            return std::move(std::get<typename ValueOf<K>::type>(value));
    }

    template<typename T> struct IsResult : std::false_type {
    };
    template<typename T> struct IsResult<Result<T>> : std::true_type {
    };

    template<typename T>
    concept HasToJson = requires(const T& t)
    {
        {
            t.to_json()
            } -> std::convertible_to<Json>;
    };

    // Values that write their own JSON text, for replies too large to build as values.
    template<typename T>
    concept HasJsonText = requires(const T& t)
    {
        {
            t.json_text()
            } -> std::same_as<json_text::Bytes>;
    };

    // A body's value as the reply: results pass their error on, values with their own serialiser use
    // it, anything else converts to JSON.
    template<typename T> Result<Json> to_reply(T&& value)
    {
        using V = std::remove_cvref_t<T>;
        if constexpr (IsResult<V>::value) {
            if (!value)
                return make_error(std::move(value).error());
            if constexpr (std::is_void_v<typename V::value_type>)
                return Json(nullptr);
            else
                return to_reply(std::move(*value));
        } else if constexpr (std::is_same_v<V, Json>) {
            return std::forward<T>(value);
        } else if constexpr (HasJsonText<V>) {
            return json_text::raw(value.json_text());
        } else if constexpr (HasToJson<V>) {
            return value.to_json();
        } else {
            return Json(std::forward<T>(value));
        }
    }

} // namespace arg

namespace arg {

    template<ArgKind K> using Taken = decltype(take<K>(std::declval<ArgValue&>(), std::declval<const CallContext&>()));

    // Whether a body takes the call first, ahead of its readers' values.
    template<typename F, ArgKind... K>
    inline constexpr bool kTakesCall
        = !std::is_invocable_v<const F&, Taken<K>...> && std::is_invocable_v<const F&, const CallContext&, Taken<K>...>;

    template<bool TakesCall, ArgKind... K, std::size_t... I, typename F>
    decltype(auto) call_body(const F& body, ArgValues& values, const CallContext& ctx, std::index_sequence<I...>)
    {
        if constexpr (TakesCall)
            return std::invoke(body, ctx, take<K>(values[I], ctx)...);
        else
            return std::invoke(body, take<K>(values[I], ctx)...);
    }

    template<ArgKind... K, typename F> CommandBody bind_body(F body)
    {
        constexpr bool takes_call = kTakesCall<F, K...>;
        static_assert(takes_call || std::is_invocable_v<const F&, Taken<K>...>,
            "the body's parameters must match the row's readers");
        return [body = std::move(body)](ArgValues& values, const CallContext& ctx) -> Result<Json> {
            constexpr auto seq = std::make_index_sequence<sizeof...(K)> {};
            using R = decltype(call_body<kTakesCall<F, K...>, K...>(body, values, ctx, seq));
            if constexpr (std::is_void_v<R>) {
                call_body<kTakesCall<F, K...>, K...>(body, values, ctx, seq);
                return Json(nullptr);
            } else {
                return to_reply(call_body<kTakesCall<F, K...>, K...>(body, values, ctx, seq));
            }
        };
    }

    template<ArgKind... K, std::size_t... I>
    std::vector<ArgSpec> specs(const List<K...>& list, std::index_sequence<I...>)
    {
        return { ArgSpec { list.keys[I], K }... };
    }

} // namespace arg

// One row: name, mode, the readers in order, and the body they feed. A body may take the call
// (the application handle, the calling window) as a first parameter: that is no argument.
template<ArgKind... K, typename F> CommandRow row(std::string_view name, CommandMode mode, arg::List<K...> list, F body)
{
    return CommandRow { name, mode, arg::specs(list, std::make_index_sequence<sizeof...(K)> {}),
        arg::bind_body<K...>(std::move(body)) };
}

} // namespace kestrion
