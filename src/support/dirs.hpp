#pragma once

#include <optional>
#include <string>

namespace kestrion {

inline constexpr const char* kAppIdentifier = "dev.kestrion.workbench";
inline constexpr const char* kProductName = "Kestrion";
inline constexpr const char* kAppVersion = "1.4.33";
inline constexpr const char* kAppDescription = "Kestrion Automation tool";

// XDG base directories, read from the environment on every call so tests can redirect them.
namespace dirs {
    std::optional<std::string> home();
    std::string data_home();
    std::string cache_home();
    std::string config_home();
    // The per-user data and cache directories joined with the application identifier.
    std::string app_data_dir();
    std::optional<std::string> app_cache_dir();
    // The user's downloads folder from user-dirs.dirs, else $HOME/Downloads.
    std::optional<std::string> downloads_dir();
} // namespace dirs

} // namespace kestrion
