#pragma once

// Drives build/kestrion-host with a batch of JSON lines and indexes the replies by id.
#include "common/process.hpp"
#include "support/json.hpp"

#include <map>
#include <sstream>

namespace kestrion::test {

struct HostRun {
    std::map<long, Json> replies;
    std::vector<Json> events;
    std::vector<Json> all;
    int exit_code = -1;
    std::string err;
};

inline std::string host_binary() { return std::string(KESTRION_BUILD_DIR) + "/kestrion-host"; }

inline HostRun run_host(const std::vector<Json>& messages)
{
    std::string input;
    for (auto& m : messages)
        input += dump_json(m) + "\n";
    auto r = run_process({ host_binary() }, input);
    HostRun run;
    run.exit_code = r.exit_code;
    run.err = r.err;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto j = parse_json(line);
        run.all.push_back(j);
        if (j.contains("event"))
            run.events.push_back(j);
        else if (j.contains("id") && j["id"].is_number())
            run.replies[j["id"].get<long>()] = j;
    }
    return run;
}

} // namespace kestrion::test
