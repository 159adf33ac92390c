#pragma once

#include "support/expected.hpp"

#include <string>

namespace kestrion {

// Sets the file's permission bits to 0755; the error is "<system text> (os error N)".
Result<void> set_execute_permissions(const std::string& path);

} // namespace kestrion
