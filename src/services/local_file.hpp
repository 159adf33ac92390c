#pragma once

// Serving local files to the web view under the local-file scheme (the page builds the
// addresses with convertFileSrc): "<scheme>://localhost/<percent-encoded absolute path>".
// Pure and GTK-free: the app's scheme handler turns the answer into a response.
#include "support/scheme_response.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrion::services {

inline constexpr std::string_view kLocalFileScheme = "kestrion-file";

// A range answer holds at most this many bytes; media players ask again for the rest.
inline constexpr size_t kMaxRangeBytes = 4 * 1024 * 1024;

using LocalFileResponse = SchemeResponse;

// uri: the whole address (or only its path); the query string and fragment are ignored.
// range: the Range header when present. method: GET or HEAD (HEAD answers without a body).
LocalFileResponse serve_local_file(
    std::string_view uri, std::optional<std::string_view> range = std::nullopt, std::string_view method = "GET");

// The content type the scheme answers for a file name.
std::string content_type_for(std::string_view path);

// Percent-decodes an address path; nullopt when it holds a bad escape or a NUL.
std::optional<std::string> percent_decode(std::string_view s);

} // namespace kestrion::services
