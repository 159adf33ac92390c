#pragma once

#include "support/expected.hpp"

#include <string>

namespace kestrion::fileutils {

// Sets the file's permission bits to 0755; the file-system error when that fails.
Result<void> set_execute_permissions(const std::string& path);

} // namespace kestrion::fileutils
