#pragma once

// Isolation for tests: a fresh temporary HOME with XDG folders and an empty settings file,
// so nothing touches the real home, and helpers to run programs and write files.
#include "support/settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrion::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "kestrion-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    fs::path operator/(const std::string& rel) const { return m_path / rel; }

private:
    fs::path m_path;
};

inline void write_file(const fs::path& p, const std::string& content)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

inline std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points HOME and the XDG variables at a temporary folder and reloads settings from a
// settings file there (written from `settings`, a JSON object text).
class IsolatedEnv {
public:
    explicit IsolatedEnv(const std::string& settings = "{}")
    {
        fs::create_directories(m_dir / "home");
        setenv("HOME", (m_dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "home/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_dir / "home/.cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "home/.config").c_str(), 1);
        setenv("KESTRION_SETTINGS", (m_dir / "settings.json").c_str(), 1);
        set_settings(settings);
    }
    void set_settings(const std::string& settings)
    {
        write_file(m_dir / "settings.json", settings);
        Settings::reload();
    }
    fs::path home() const { return m_dir.path() / "home"; }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};

} // namespace kestrion::test
