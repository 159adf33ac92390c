/*
 * Starts a child with posix_spawnp, its three standard streams tied to pipes, and serves all three
 * from one poll loop, so that neither side can stall on a full pipe while the other waits. The
 * child is reaped after that loop, and its wait status is folded into a single integer.
 */
#pragma once

// Runs a program with an argv (no shell), feeds it stdin and collects its output.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestrion::test {

struct ProcessResult {
    // Keeps -1 when the pipes or the spawn fail; a failed spawn also leaves the strerror text in
    // err.
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline ProcessResult run_process(
    const std::vector<std::string>& argv, const std::string& input = {}, const std::string& cwd = {})
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    for (int fd : { in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1] })
        posix_spawn_file_actions_addclose(&fa, fd);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to give up its copies of the child's ends: while it held a write end itself,
    // read would never report end of file and the loop below would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProcessResult r;
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        r.err = std::strerror(rc);
        return r;
    }
    // A child may exit without reading all its input; write then fails with EPIPE instead of the
    // signal ending the test process. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = in_pipe[1];
    // With nothing to send, closing at once gives the child end of file on stdin.
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        std::vector<pollfd> fds;
        if (out_open)
            fds.push_back({ out_pipe[0], POLLIN, 0 });
        if (err_open)
            fds.push_back({ err_pipe[0], POLLIN, 0 });
        if (in_fd >= 0)
            fds.push_back({ in_fd, POLLOUT, 0 });
        if (poll(fds.data(), fds.size(), -1) < 0)
            break;
        for (auto& p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == in_fd) {
                ssize_t n = write(in_fd, input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                // Closing after the last byte is the child's end of input. A failed write drops
                // the rest, and -1 keeps the descriptor out of the next poll set.
                if (n < 0 || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t n = read(p.fd, buf, sizeof buf);
            if (n <= 0) {
                if (p.fd == out_pipe[0])
                    out_open = false;
                else
                    err_open = false;
                continue;
            }
            (p.fd == out_pipe[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
        }
    }
    if (in_fd >= 0)
        close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gets the shell's form: SIGKILL (9) gives 128 + 9 = 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

} // namespace kestrion::test
