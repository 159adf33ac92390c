#pragma once

// A kestrion-host kept running between calls for benchmarks; each call writes one request line
// and reads its reply line whole, unparsed.
#include "common/host.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrion::test {

class HostLines {
public:
    HostLines()
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        for (int fd : { in[0], in[1], out[0], out[1] })
            posix_spawn_file_actions_addclose(&fa, fd);
        std::string bin = host_binary();
        char* argv[] = { bin.data(), nullptr };
        if (posix_spawn(&m_pid, bin.c_str(), &fa, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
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

} // namespace kestrion::test
