#pragma once

// A kestrion-host kept running between calls for benchmarks; each call writes one request line
// and reads its reply line whole, unparsed.
#include "common/host.hpp"
#include "common/process.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrion::test {

class HostLines {
public:
    HostLines() { m_pid = spawn_host(m_in, m_out); }
    ~HostLines()
    {
        close(m_in);
        close(m_out);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    bool running() const { return m_pid > 0; }

    // The reply line to one request, without its newline; empty when the host ended.
    std::string call(const std::string& line)
    {
        std::string msg = line + "\n";
        for (std::size_t done = 0; done < msg.size();) {
            ssize_t n = write(m_in, msg.data() + done, msg.size() - done);
            if (n <= 0)
                return {};
            done += static_cast<std::size_t>(n);
        }
        for (;;) {
            if (auto nl = m_buf.find('\n', m_scanned); nl != std::string::npos) {
                std::string reply = m_buf.substr(0, nl);
                m_buf.erase(0, nl + 1);
                m_scanned = 0;
                // Events may come between replies.
                if (reply.starts_with("{\"event\""))
                    continue;
                return reply;
            }
            m_scanned = m_buf.size();
            char chunk[1 << 16];
            ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_buf.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::string m_buf;
    std::size_t m_scanned = 0;
};

// The request the benches send for a repository command.
inline std::string repo_request(const std::string& cmd, const std::string& repo)
{
    return dump_json(Json { { "id", 1 }, { "cmd", cmd }, { "args", Json { { "repoPath", repo } } } });
}

// Times `runs` host calls of `request`, each followed by one run of the command line `cli` in
// `cwd`, so that both see the same load. False (with the reply on stderr) when the host fails.
inline bool time_alternating(HostLines& host, const std::string& request, const std::vector<std::string>& cli,
    const std::string& cwd, int runs, std::vector<double>& host_ms, std::vector<double>& cli_ms)
{
    auto ms = [](auto&& fn) {
        auto start = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    if (auto reply = host.call(request); reply.find("\"ok\":true") == std::string::npos) {
        std::fprintf(stderr, "host reply: %.300s\n", reply.c_str());
        return false;
    }
    for (int i = 0; i < runs; ++i) {
        host_ms.push_back(ms([&] { (void)host.call(request); }));
        cli_ms.push_back(ms([&] { run_process(cli, {}, cwd); }));
    }
    return true;
}

} // namespace kestrion::test
