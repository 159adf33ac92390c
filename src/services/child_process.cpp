/*
 * Starts a child on pipes, reads its output until both streams end, cuts bytes into lines, decodes
 * wait statuses and finds the processes below a pid. start_process gives the parent's pipe ends to
 * the caller, who can pass the two output ends to drain_pipes, which closes them. The data
 * callback can feed one LineSplitter per stream, with finish called after the last chunk.
 */
#include "services/child_process.hpp"

#include "services/service_util.hpp"
#include "support/utf8.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

    // Owns both ends until take gives one away. Closing the rest matters on success too: with the
    // child's write ends still open here, readers would never see the end.
    struct Pipe {
        int fds[2] = { -1, -1 };
        ~Pipe()
        {
            for (int fd : fds)
                if (fd >= 0)
                    ::close(fd);
        }
        int take(int i)
        {
            int fd = fds[i];
            fds[i] = -1;
            return fd;
        }
    };

    class FileActions {
    public:
        FileActions() { posix_spawn_file_actions_init(&m_fa); }
        ~FileActions() { posix_spawn_file_actions_destroy(&m_fa); }
        posix_spawn_file_actions_t* get() { return &m_fa; }

    private:
        posix_spawn_file_actions_t m_fa;
    };

    class SpawnAttr {
    public:
        SpawnAttr() { posix_spawnattr_init(&m_attr); }
        ~SpawnAttr() { posix_spawnattr_destroy(&m_attr); }
        posix_spawnattr_t* get() { return &m_attr; }

    private:
        posix_spawnattr_t m_attr;
    };

} // namespace

Result<StartedProcess> start_process(
    const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd, bool with_stdin)
{
    Pipe in, out, err;
    if ((with_stdin && ::pipe2(in.fds, O_CLOEXEC) != 0) || ::pipe2(out.fds, O_CLOEXEC) != 0
        || ::pipe2(err.fds, O_CLOEXEC) != 0)
        return make_error(os_error("failed to create pipes", errno));

    // The actions run in the order added: the pipe ends are copied to 0, 1 and 2 before everything
    // from 3 up is closed. A relative program path is resolved after the change to cwd.
    FileActions fa;
    if (with_stdin)
        posix_spawn_file_actions_adddup2(fa.get(), in.fds[0], 0);
    else
        posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(fa.get(), out.fds[1], 1);
    posix_spawn_file_actions_adddup2(fa.get(), err.fds[1], 2);
    posix_spawn_file_actions_addchdir_np(fa.get(), cwd.c_str());
    posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);

    SpawnAttr attr;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // An attribute set below takes effect only with its flag. Group 0 makes the child's pid its
    // group id; ignored signals would otherwise stay ignored across exec.
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(attr.get(), 0);
    posix_spawnattr_setsigmask(attr.get(), &none);
    posix_spawnattr_setsigdefault(attr.get(), &all);

    std::vector<std::string> argv_store;
    argv_store.push_back(program.string());
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    // argv points into argv_store, which must be complete first, since growing it could move the
    // strings.
    std::vector<char*> argv;
    for (auto& a : argv_store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), fa.get(), attr.get(), argv.data(), environ);
    // posix_spawn returns the error number instead of setting errno.
    if (rc != 0)
        return make_error(os_error("failed to start " + program.string(), rc));
    StartedProcess p;
    p.pid = pid;
    p.stdin_fd = with_stdin ? in.take(1) : -1;
    p.stdout_fd = out.take(0);
    p.stderr_fd = err.take(0);
    return p;
}

void LineSplitter::emit(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    m_sink(utf8::is_valid(line) ? std::string(line) : utf8::lossy(line));
}

// Feeding "ab\ncd" and then "ef\n" emits "ab" and "cdef". Cleaning waits for the whole line, so a
// "\r\n" or a UTF-8 sequence may be split between chunks.
void LineSplitter::feed(std::string_view data)
{
    for (;;) {
        auto nl = data.find('\n');
        if (nl == std::string_view::npos) {
            m_partial.append(data);
            return;
        }
        if (m_partial.empty()) {
            emit(data.substr(0, nl));
        } else {
            m_partial.append(data.substr(0, nl));
            emit(m_partial);
            m_partial.clear();
        }
        data.remove_prefix(nl + 1);
    }
}

void LineSplitter::finish()
{
    if (!m_partial.empty()) {
        emit(m_partial);
        m_partial.clear();
    }
}

// Polling both streams keeps a child from blocking on one full pipe while the other is read. A
// stream ends only when every holder of its write end has closed it, including surviving
// grandchildren.
int drain_pipes(int stdout_fd, int stderr_fd, const std::function<void(int, std::string_view)>& on_data)
{
    int fds[2] = { stdout_fd, stderr_fd };
    int failure = 0;
    std::string buf(65536, '\0');
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd p[2];
        nfds_t n = 0;
        int stream_of[2];
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) {
                // Only open streams are polled: once stdout has ended, p[0] is stderr and
                // stream_of[0] is 1, so on_data gets 2.
                p[n] = { fds[i], POLLIN, 0 };
                stream_of[n++] = i;
            }
        if (::poll(p, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        for (nfds_t k = 0; k < n; ++k) {
            if (!p[k].revents)
                continue;
            int i = stream_of[k];
            ssize_t got = ::read(fds[i], buf.data(), buf.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // End or failure closes just this stream; the other is still read.
            if (got <= 0) {
                if (got < 0)
                    failure = errno;
                ::close(fds[i]);
                fds[i] = -1;
                continue;
            }
            on_data(i + 1, std::string_view(buf.data(), static_cast<size_t>(got)));
        }
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    return failure;
}

// Exit code 3 fills only code; death by SIGKILL fills only signal, with 9.
ExitStatus decode_wait_status(int status)
{
    ExitStatus s;
    if (WIFEXITED(status))
        s.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s.signal = WTERMSIG(status);
    return s;
}

// Maps parents to children in one pass over /proc, then walks down from root, which is not itself
// added. Processes started during the pass can be missed.
std::vector<pid_t> descendants_of(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(it->path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        // The command name may hold blanks and parentheses: fields start after the last ')'.
        auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        // For "42 (a) b) S 7" the scan starts at " S 7" and yields parent 7.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
            continue;
        children.emplace(ppid, std::stoi(name));
    }
    std::vector<pid_t> out;
    std::vector<pid_t> todo { root };
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        auto [b, e] = children.equal_range(p);
        for (auto it = b; it != e; ++it) {
            out.push_back(it->second);
            todo.push_back(it->second);
        }
    }
    return out;
}

} // namespace kestrion::services
