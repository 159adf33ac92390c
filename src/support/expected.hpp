#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kestrion {

template<typename T> using Result = std::expected<T, std::string>;

using Error = std::unexpected<std::string>;

inline Error make_error(std::string text) { return Error(std::move(text)); }

} // namespace kestrion

// Yields the value of a Result, or returns its error from the enclosing function, which returns
// a Result of any type:  auto rows = TRY(read_rows(db));  TRY(check(step));
#define TRY(...)                                                                                                       \
    ({                                                                                                                 \
        auto&& try_result_ = (__VA_ARGS__);                                                                            \
        if (!try_result_)                                                                                              \
            return ::kestrion::make_error(std::move(try_result_).error());                                             \
        std::move(try_result_).value();                                                                                \
    })
