#pragma once

// Drives build/kestrion-host with a batch of JSON lines and indexes the replies by id.
#include "common/process.hpp"
#include "support/json.hpp"

#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <unistd.h>

namespace kestrion::test {

struct HostRun {
    std::map<long, Json> replies;
    std::vector<Json> events;
    std::vector<Json> all;
    int exit_code = -1;
    std::string err;
};

inline std::string host_binary() { return std::string(KESTRION_BUILD_DIR) + "/kestrion-host"; }

// Starts kestrion-host on two new pipes: `to_host` is its stdin, `from_host` its stdout. Both
// are close-on-exec, so a host started from another thread at the same moment cannot inherit
// them (neither would ever see its stdin close). The host's pid, or -1.
inline pid_t spawn_host(int& to_host, int& from_host)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    for (int fd : { in[0], in[1], out[0], out[1] })
        posix_spawn_file_actions_addclose(&fa, fd);
    std::string bin = host_binary();
    char* argv[] = { bin.data(), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    to_host = in[1];
    from_host = out[0];
    return pid;
}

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
