/*
 * Loads settings by laying a user's JSON file over built-in defaults, and keeps one shared copy
 * for the process. get and reload both take the mutex and build that copy through load_from, while
 * lookups read the loaded object without locking.
 */
#include "support/settings.hpp"

#include "support/dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace kestrion {

namespace {
    std::mutex g_mutex;
    std::shared_ptr<const Settings> g_settings;
} // namespace

std::string Settings::override_path()
{
    // An empty variable counts as unset.
    if (const char* p = std::getenv("KESTRION_SETTINGS"); p && *p)
        return p;
    return dirs::config_home() + "/kestrion/settings.json";
}

Settings Settings::load_from(std::string_view override_path)
{
    Settings s;
    s.m_values = Json::parse(settings_defaults_json());
    std::ifstream in { std::string(override_path) };
    if (!in)
        return s;
    std::stringstream buf;
    buf << in.rdbuf();
    auto overrides = parse_json(buf.str());
    if (!overrides.is_object()) {
        std::cerr << "Ignoring settings file that is not a JSON object: " << override_path << "\n";
        return s;
    }
    // The overlay is shallow: an object in the file replaces the whole default under that key,
    // without merging members.
    for (auto& [key, value] : overrides.items())
        s.m_values[key] = value;
    return s;
}

const Settings& Settings::get()
{
    std::lock_guard lock(g_mutex);
    if (!g_settings)
        g_settings = std::make_shared<const Settings>(load_from(override_path()));
    return *g_settings;
}

void Settings::reload()
{
    std::lock_guard lock(g_mutex);
    // The old object is kept alive on purpose: callers may still hold references to it.
    static std::vector<std::shared_ptr<const Settings>> retired;
    if (g_settings)
        retired.push_back(g_settings);
    g_settings = std::make_shared<const Settings>(load_from(override_path()));
}

std::string Settings::text(std::string_view key) const
{
    auto it = m_values.find(std::string(key));
    if (it == m_values.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    // Other types come back as JSON text, so the number 5 gives "5" and true gives "true".
    return dump_json(*it);
}

bool Settings::flag(std::string_view key) const
{
    auto it = m_values.find(std::string(key));
    // Only a JSON true counts; the string "true" or the number 1 gives false.
    return it != m_values.end() && it->is_boolean() && it->get<bool>();
}

} // namespace kestrion
