#pragma once

// Serving the embedded interface files: a pure function from a request path to a response, so
// the rules (content types, missing files, CSP) are tested without a display.
#include "support/scheme_response.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrion {

// The private scheme of the interface files and the one for local files.
inline constexpr std::string_view kAppScheme = "kestrion";
inline constexpr std::string_view kAppOrigin = "kestrion://localhost";
inline constexpr std::string_view kLocalFileScheme = "kestrion-file";

// One file of the interface build, Brotli-compressed.
struct EmbeddedAsset {
    std::string_view path; // "/index.html", "/assets/index-3f2a.js"
    const std::uint8_t* data;
    std::size_t size;
    std::size_t raw_size;
};

// The table linked into the app (generated at build time from ui/dist).
std::span<const EmbeddedAsset> embedded_assets();

using AssetResponse = SchemeResponse;

// Content type by the file extension; unknown extensions are served as bytes.
std::string content_type_for(std::string_view path);

// The Content-Security-Policy of the start page. `connect_origins` are the configured service
// addresses; each is allowed in its http(s) and ws(s) forms.
std::string build_csp(const std::vector<std::string>& connect_origins, bool allow_loopback);
// The same from the process settings.
std::string csp_from_settings();

// Answers a request for `path` (query and fragment are ignored; "/" means the start page).
AssetResponse serve_asset(std::span<const EmbeddedAsset> table, std::string_view path, const std::string& csp);

} // namespace kestrion
