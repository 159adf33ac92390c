#pragma once

// The restricted opener: hands an address or a path to the system's opener (the setting
// `urlOpener`) only when it is an http, https or mailto address, an existing folder, or an
// existing document or media file. The app also sends outside links here.
#include "support/expected.hpp"

#include <string_view>

namespace kestrion::services {

Result<void> open_url(std::string_view url);
Result<void> open_path(std::string_view path);
// Opens the folder that holds path (or path itself when it is a folder).
Result<void> reveal_path(std::string_view path);

} // namespace kestrion::services
