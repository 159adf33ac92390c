/*
 * Ties a child process to one object's lifetime: the constructor spawns it and, if a port is
 * wanted, blocks until its first output line arrives. The destructor sends SIGTERM and reaps it,
 * with no time limit. Copying is disabled because two owners would signal and wait for the same
 * pid.
 */
#pragma once

#include "common/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrion::test {

// A long-running child; the first stdout line is read when asked for ("PORT n").
class Daemon {
public:
    Daemon(const std::vector<std::string>& argv, bool read_port, const std::map<std::string, std::string>& env = {})
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::vector<std::string> env_strings;
        // Inherited variables that env also names are left out, so the child sees one value for
        // each: with PATH in env, the inherited "PATH=..." is skipped.
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            if (!env.contains(s.substr(0, s.find('='))))
                env_strings.push_back(s);
        }
        for (auto& [k, v] : env)
            env_strings.push_back(k + "=" + v);
        // Holds pointers into env_strings, which must not grow from here on.
        std::vector<char*> envp;
        for (auto& s : env_strings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (auto& a : copy)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (read_port)
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        else
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, out[1]);
        int rc = posix_spawnp(&m_pid, args[0], &fa, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        // With the parent's write end closed, a child that exits before printing a newline gives
        // end of file below instead of a read that never returns.
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + argv[0]);
        }
        if (read_port) {
            std::string line;
            char c;
            while (read(out[0], &c, 1) == 1 && c != '\n')
                line += c;
            if (line.rfind("PORT ", 0) != 0)
                throw std::runtime_error(argv[0] + " did not start: " + line);
            // "PORT 8080" gives 8080, as the prefix is five characters.
            m_port = std::stoi(line.substr(5));
        }
        close(out[0]);
    }
    ~Daemon()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace kestrion::test
