/*
 * Runs a program to its end while feeding its stdin and collecting stdout and stderr through three
 * pipes. The parent builds the file actions, environment and argument arrays, spawns the child and
 * closes its copies of the child's pipe ends; one poll loop then serves the remaining ends until
 * both outputs close, and waitpid collects the status. Serving them in one loop matters because a
 * child blocked on a full stderr pipe would never finish its stdout.
 */
#include "support/subprocess.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrion {

namespace {
    struct Fd {
        int fd = -1;
        ~Fd() { reset(); }
        void reset()
        {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    };

    std::string os_error(int e) { return fmt::format("{} (os error {})", std::strerror(e), e); }
} // namespace

Result<SubprocessOutput> run_subprocess(const std::vector<std::string>& argv, const SubprocessOptions& options)
{
    if (argv.empty())
        return make_error(os_error(EINVAL));
    int p_in[2], p_out[2], p_err[2];
    if (::pipe2(p_in, O_CLOEXEC) || ::pipe2(p_out, O_CLOEXEC) || ::pipe2(p_err, O_CLOEXEC))
        return make_error(os_error(errno));
    Fd in_r { p_in[0] }, in_w { p_in[1] }, out_r { p_out[0] }, out_w { p_out[1] }, err_r { p_err[0] },
        err_w { p_err[1] };

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The pipes are close-on-exec, but dup2 clears that flag on the copy, so the child keeps just
    // descriptors 0, 1 and 2 of these pipes.
    posix_spawn_file_actions_adddup2(&fa, in_r.fd, 0);
    posix_spawn_file_actions_adddup2(&fa, out_w.fd, 1);
    posix_spawn_file_actions_adddup2(&fa, err_w.fd, 2);
    if (options.cwd)
        posix_spawn_file_actions_addchdir_np(&fa, options.cwd->c_str());

    std::vector<std::string> env_store;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos && options.env_set.contains(entry.substr(0, eq)))
            continue;
        env_store.push_back(std::move(entry));
    }
    for (auto& [k, v] : options.env_set)
        env_store.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken only once env_store is complete, because a later push_back could move the
    // strings and leave them dangling.
    for (auto& e : env_store)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // PATH lookup must use the child's PATH when it is overridden.
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return make_error(os_error(rc));
    // While the parent held a write end of the output pipes, read would never report end of file
    // and the loop below would not finish.
    in_r.reset();
    out_w.reset();
    err_w.reset();

    SubprocessOutput result;
    std::size_t written = 0;
    if (options.input.empty())
        in_w.reset();
    while (out_r.fd >= 0 || err_r.fd >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out_r.fd >= 0)
            fds[n++] = { out_r.fd, POLLIN, 0 };
        if (err_r.fd >= 0)
            fds[n++] = { err_r.fd, POLLIN, 0 };
        if (in_w.fd >= 0)
            fds[n++] = { in_w.fd, POLLOUT, 0 };
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in_w.fd) {
                ssize_t w = ::write(in_w.fd, options.input.data() + written, options.input.size() - written);
                if (w > 0)
                    written += static_cast<std::size_t>(w);
                if (w < 0 || written == options.input.size())
                    in_w.reset();
                continue;
            }
            char buf[65536];
            ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == out_r.fd;
            // A hang-up also wakes poll; once the data is drained, read returns 0 and the stream
            // is closed, which is what ends the loop.
            if (r <= 0) {
                (is_out ? out_r : err_r).reset();
                continue;
            }
            (is_out ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
        }
    }
    // Input may be left over when the child closes both outputs early. Closing stdin here lets a
    // child that is still reading see the end instead of keeping waitpid waiting.
    in_w.reset();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace kestrion
