#pragma once

// Isolated home with a .dependencies folder for fake companion programs (small shell scripts).
#include "common/host_session.hpp"
#include "common/test_env.hpp"

#include "support/dirs.hpp"

#include <sys/stat.h>

namespace kestrion::test {

class ServicesEnv : public IsolatedEnv {
public:
    explicit ServicesEnv(const std::string& settings = "{}")
        : IsolatedEnv(settings)
    {
        fs::create_directories(deps());
        if (auto cache = dirs::app_cache_dir())
            fs::create_directories(*cache);
    }
    fs::path data() const { return dirs::app_data_dir(); }
    fs::path cache() const { return *dirs::app_cache_dir(); }
    fs::path deps() const { return data() / ".dependencies"; }

    // Installs a fake companion program file (e.g. "qzp") running the given shell script.
    void program(const std::string& file, const std::string& script) const
    {
        write_file(deps() / file, "#!/bin/sh\n" + script);
        chmod((deps() / file).c_str(), 0755);
    }
};

inline std::vector<std::string> payloads(const std::vector<Json>& events, const std::string& name)
{
    std::vector<std::string> out;
    for (auto& e : events)
        if (e["event"] == name) {
            // Line events carry the lines of one read as a list.
            if (e["payload"].is_array())
                for (auto& line : e["payload"])
                    out.push_back(line.get<std::string>());
            else
                out.push_back(e["payload"].get<std::string>());
        }
    return out;
}

} // namespace kestrion::test
