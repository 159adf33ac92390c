#pragma once

#include <expected>
#include <string>

namespace kestrion {

template<typename T>
using Result = std::expected<T, std::string>;

using Error = std::unexpected<std::string>;

inline Error make_error(std::string text) { return Error(std::move(text)); }

} // namespace kestrion
