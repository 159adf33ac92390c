/*
 * Reads the process table from /proc and uses it to stop a process together with everything below
 * it. The public kill function checks the id's range, takes a snapshot to confirm that the target
 * descends from this process, and then hands over to a recursive walk that takes its own
 * snapshots. The table can change between these steps, so vanished entries are skipped and signal
 * errors are ignored.
 */
#include "shell/process_util.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace kestrion::process_util {

namespace {
    struct DirClose {
        void operator()(DIR* d) const { ::closedir(d); }
    };

    // The parent id from /proc/<pid>/stat: the field after the parenthesised command name, which
    // may itself hold spaces and parentheses.
    bool read_ppid(const std::string& proc_root, pid_t pid, pid_t& ppid)
    {
        std::ifstream in(proc_root + "/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(in, line))
            return false;
        // The last parenthesis is the one that closes the name: for "42 (a) b) S 7" the rest is "
        // S 7", giving state S and parent 7.
        auto close = line.rfind(')');
        if (close == std::string::npos)
            return false;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long parent = 0;
        if (!(rest >> state >> parent))
            return false;
        ppid = static_cast<pid_t>(parent);
        return true;
    }

    // With self as 100, a chain 130 to 120 to 100 answers true on the second step. The own process
    // is not its own descendant, and a missing entry or a parent of 0 ends the walk with false.
    bool is_descendant_of_self(const std::vector<ProcessEntry>& snap, pid_t pid)
    {
        pid_t self = ::getpid();
        // Walk up the parent chain; bounded so a table that changes under us cannot loop.
        for (std::size_t steps = 0; steps < snap.size() + 1; ++steps) {
            pid_t parent = -1;
            for (auto& e : snap)
                if (e.pid == pid) {
                    parent = e.ppid;
                    break;
                }
            if (parent <= 0)
                return false;
            if (parent == self)
                return true;
            pid = parent;
        }
        return false;
    }

    // Children go first because a child is given a new parent once its own ends, and could then no
    // longer be found from here. Each level takes a fresh snapshot, so an id that has ended
    // meanwhile is passed over.
    void stop_tree(pid_t pid)
    {
        auto snap = snapshot();
        bool present = false;
        for (auto& e : snap)
            present = present || e.pid == pid;
        if (!present)
            return;
        for (pid_t child : child_pids(snap, pid))
            stop_tree(child);
        // Failure (already ended, not permitted) is expected and ignored.
        (void)::kill(pid, SIGTERM);
    }
} // namespace

std::vector<ProcessEntry> snapshot(const std::string& proc_root)
{
    std::vector<ProcessEntry> out;
    std::unique_ptr<DIR, DirClose> dir(::opendir(proc_root.c_str()));
    if (!dir)
        return out;
    while (auto* ent = ::readdir(dir.get())) {
        char* end = nullptr;
        long v = std::strtol(ent->d_name, &end, 10);
        // Keeps purely numeric names; "self" or "meminfo" stop the conversion early and are
        // skipped.
        if (!end || *end || v <= 0)
            continue;
        pid_t ppid = 0;
        // A process may end between the listing and this read; it is then left out.
        if (read_ppid(proc_root, static_cast<pid_t>(v), ppid))
            out.push_back({ static_cast<pid_t>(v), ppid });
    }
    return out;
}

std::vector<pid_t> child_pids(const std::vector<ProcessEntry>& snap, pid_t pid)
{
    std::vector<pid_t> out;
    for (auto& e : snap)
        if (e.ppid == pid)
            out.push_back(e.pid);
    return out;
}

void kill_process_with_children(std::uint32_t pid)
{
    // To kill(), 0 and negative ids mean process groups, so neither may get through the cast to
    // the signed pid_t.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return;
    auto target = static_cast<pid_t>(pid);
    if (!is_descendant_of_self(snapshot(), target))
        return;
    stop_tree(target);
}

} // namespace kestrion::process_util
