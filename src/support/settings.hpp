#pragma once

#include "support/json.hpp"

#include <string>
#include <string_view>

namespace kestrion {

const char* settings_defaults_json();

// Compiled-in defaults overlaid with the run-time settings file. Read-only once loaded.
class Settings {
public:
    // Process-wide settings, loaded on first use from the environment.
    static const Settings& get();
    // Tests point the process at another settings file and reload.
    static void reload();

    static Settings load_from(std::string_view override_path);

    std::string text(std::string_view key) const;
    bool flag(std::string_view key) const;
    const Json& all() const { return m_values; }

    // Path of the override file the environment selects (may not exist).
    static std::string override_path();

private:
    Json m_values;
};

} // namespace kestrion
