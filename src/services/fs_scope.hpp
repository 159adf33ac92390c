#pragma once

// The file-system scope of the interface: every path is allowed except the files that hold
// credentials (the token file and the git credential files), checked after canonicalising so
// that links, "..", and hard links cannot reach them.
#include "support/expected.hpp"

#include <filesystem>
#include <string_view>

namespace kestrion::services {

// An absolute path from outside, with its folder canonicalised and its last component kept
// (so that an operation on a link acts on the link), or the refusal text. Both that form and
// the fully resolved one are checked.
Result<std::filesystem::path> scoped_path(std::string_view raw);

// Refuses a directory that holds a protected file (removing or renaming it would expose or
// destroy the credentials).
Result<void> check_not_holding_protected(const std::filesystem::path& canonical_dir);

} // namespace kestrion::services
