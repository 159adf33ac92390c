#pragma once

// Files that hold secrets (the token file, git credentials): 0600 in a 0700 folder, replaced
// atomically.
#include "support/expected.hpp"

#include <string>
#include <string_view>

namespace kestrion {

// Creates the folder and its missing parents with mode 0700; a folder that already exists
// keeps its mode except the last one, which is narrowed to 0700 when this user owns it.
// The error is the system's text.
Result<void> ensure_private_dir(const std::string& dir);

// Replaces the file with exactly `bytes`: its folder made private as above, then a 0600
// temporary file beside the target, synced and renamed over it (atomic_file), so a reader sees
// the old or the new content, never a mix. The error is the system's text.
Result<void> write_private_file(const std::string& path, std::string_view bytes);

} // namespace kestrion
