/*
 * Works out the user's directories from the environment, with fallbacks when a variable is unset,
 * empty or relative. The XDG getters share xdg(), which leans on home(); home() itself falls back
 * to the password database. Nothing is cached, so a changed variable shows in the next call.
 */
#include "support/dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace kestrion::dirs {

namespace {
    std::string env(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    }

    // XDG says relative values are invalid and must be ignored.
    std::string xdg(const char* name, const char* fallback_under_home)
    {
        auto v = env(name);
        if (!v.empty() && v.front() == '/')
            return v;
        auto h = home();
        // Without a home the path lands under /tmp, so these getters have a value to return in any
        // case.
        return (h ? *h : std::string("/tmp")) + "/" + fallback_under_home;
    }
} // namespace

std::optional<std::string> home()
{
    auto h = env("HOME");
    if (!h.empty())
        return h;
    if (auto* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return std::string(pw->pw_dir);
    return std::nullopt;
}

std::string data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::string cache_home() { return xdg("XDG_CACHE_HOME", ".cache"); }
std::string config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }

std::string app_data_dir() { return data_home() + "/" + kAppIdentifier; }

std::optional<std::string> app_cache_dir()
{
    auto v = env("XDG_CACHE_HOME");
    // Repeats the test in xdg() to report the case where cache_home() would fall back to /tmp.
    if ((v.empty() || v.front() != '/') && !home())
        return std::nullopt;
    return cache_home() + "/" + kAppIdentifier;
}

std::optional<std::string> downloads_dir()
{
    auto h = home();
    if (!h)
        return std::nullopt;
    std::ifstream in(config_home() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOWNLOAD_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        auto value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home /home/u, "$HOME/Files" loses its five leading characters and becomes
        // /home/u/Files.
        if (value.rfind("$HOME", 0) == 0)
            value = *h + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return *h + "/Downloads";
}

} // namespace kestrion::dirs
