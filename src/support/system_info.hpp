#pragma once

#include <string>

namespace kestrion {

// The User-Agent text for requests to the product's web service. Read anew on every call.
std::string get_system_info();
// The same from a given os-release file (tests point it elsewhere).
std::string get_system_info_from(const std::string& os_release_path);

// How an OS version text is rendered: up to three dot-separated numbers as "M.m.p", any
// other text as it is, "Unknown" when empty.
std::string render_os_version(const std::string& version_id);

} // namespace kestrion
