#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrion::process_util {

struct ProcessEntry {
    pid_t pid;
    pid_t ppid;
};

// Every process of the system's process table (/proc under `proc_root`).
std::vector<ProcessEntry> snapshot(const std::string& proc_root = "/proc");
std::vector<pid_t> child_pids(const std::vector<ProcessEntry>& snapshot, pid_t pid);

// SIGTERM to every descendant of `pid`, deepest first, then to `pid`. Only processes below this
// application's own process are signalled; anything else (pid 0, ids that wrap negative,
// foreign or ended processes) is left alone.
void kill_process_with_children(std::uint32_t pid);

} // namespace kestrion::process_util
