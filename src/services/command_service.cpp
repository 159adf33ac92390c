// command.*: spawn, write, kill and execute the companion programs, with a registry of the
// children that the exit hook stops.
#include "services/command_service.hpp"

#include "services/child_process.hpp"
#include "services/register.hpp"
#include "services/service_util.hpp"

#include "support/crypto.hpp"
#include "support/dirs.hpp"
#include "support/runtime.hpp"
#include "support/utf8.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fmt/format.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

    struct Companion {
        std::string_view name;
        std::string_view file;
    };

    // Only these names can be started, since resolve_companion refuses every other. The error text
    // there spells the four names out by hand, so a change here needs the same change there.
    constexpr std::array<Companion, 4> kCompanions { {
        { "cli", "qzp" },
        { "recorder", "qzp-recorder" },
        { "kestrion-agent", "kestrion-agent" },
        { "qzp-vector-db", "qzp-vector-db" },
    } };

    // Shared through shared_ptr by the registry, the reader thread and whichever call is using the
    // child. The two mutexes keep a write that blocks on a full pipe from holding up kill_tree:
    // the write loop holds only stdin_mutex, the kill takes only mutex.
    struct Child {
        std::string id;
        pid_t pid = -1;
        std::mutex mutex; // guards exited: once set the pid may be reaped and must not be signalled
        bool exited = false;
        std::mutex stdin_mutex;
        int stdin_fd = -1;

        void kill_tree()
        {
            std::lock_guard lock(mutex);
            if (exited)
                return;
            // Listed before the first signal: once the child is dead its own children get another
            // parent, and a walk down from pid would no longer find them. The negative pid signals
            // the process group of that number; the list catches descendants that moved to a group
            // of their own.
            auto tree = descendants_of(pid);
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            for (pid_t d : tree)
                ::kill(d, SIGKILL);
        }

        void close_stdin()
        {
            std::lock_guard lock(stdin_mutex);
            if (stdin_fd >= 0)
                ::close(stdin_fd);
            stdin_fd = -1;
        }
    };

    // An id is free, reserved or in use. claim_id reserves it before the process is started; add
    // then turns the reservation into an entry, or release_id gives it back. Without the
    // reservation two spawns asking for one id could both start a process, and the second add
    // would push the first child out of the map.
    class Registry {
    public:
        Result<std::string> claim_id(const std::optional<std::string>& wanted)
        {
            std::lock_guard lock(m_mutex);
            if (!wanted) {
                std::string id;
                // Generated ids share one namespace with those that callers choose, so taken
                // numbers are skipped: if a caller holds c1, the first generated id is c2. This
                // branch returns no error, which execute relies on.
                do
                    id = fmt::format("c{}", ++m_next);
                while (m_children.count(id) || m_reserved.count(id));
                m_reserved.insert(id);
                return id;
            }
            const auto& id = *wanted;
            TRY(check_client_id(id));
            if (m_children.count(id) || m_reserved.count(id))
                return make_error(fmt::format("child id {} is already in use", id));
            m_reserved.insert(id);
            return id;
        }
        void release_id(const std::string& id)
        {
            std::lock_guard lock(m_mutex);
            m_reserved.erase(id);
        }
        void add(std::shared_ptr<Child> child)
        {
            std::lock_guard lock(m_mutex);
            m_reserved.erase(child->id);
            m_children[child->id] = std::move(child);
        }
        std::shared_ptr<Child> find(const std::string& id)
        {
            std::lock_guard lock(m_mutex);
            auto it = m_children.find(id);
            return it == m_children.end() ? nullptr : it->second;
        }
        void remove(const std::string& id)
        {
            std::lock_guard lock(m_mutex);
            m_children.erase(id);
            m_cv.notify_all();
        }
        // The exit hook: stops every child and gives the readers a moment to report the ends.
        void kill_all()
        {
            // Copied out so that no signal is sent under m_mutex; the copies also keep a Child
            // alive if its reader removes it meanwhile.
            std::vector<std::shared_ptr<Child>> all;
            {
                std::lock_guard lock(m_mutex);
                for (auto& [id, c] : m_children)
                    all.push_back(c);
            }
            for (auto& c : all)
                c->kill_tree();
            // Entries leave the map only through remove, which the readers call after wait_child,
            // so an empty map means that the registered children have been reaped. After two
            // seconds the hook goes on regardless.
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::seconds(2), [&] { return m_children.empty(); });
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_cv;
        std::map<std::string, std::shared_ptr<Child>> m_children;
        std::set<std::string> m_reserved;
        unsigned long m_next = 0;
    };

    struct Request {
        fs::path program;
        std::vector<std::string> args;
        fs::path cwd;
    };

    Result<Request> read_request(const Json& args)
    {
        auto name = TRY(arg_text(args, "program"));
        auto program = TRY(resolve_companion(name));
        auto list = TRY(arg_text_list(args, "args"));
        auto cwd = TRY(arg_opt_text(args, "cwd"));
        Request r { program, list, fs::path(dirs::app_data_dir()) / ".dependencies" };
        if (cwd && !(cwd)->empty())
            r.cwd = *cwd;
        std::error_code ec;
        // A relative folder would be taken from this process's own working directory, so it is
        // refused. With ec passed, is_directory answers false for a path it cannot examine instead
        // of throwing.
        if (!r.cwd.is_absolute() || !fs::is_directory(r.cwd, ec))
            return make_error(os_error(fmt::format("invalid working directory {}", r.cwd.string()), ENOTDIR));
        return r;
    }

    // Waits for the end without reaping first, so that a kill racing with the end never signals a
    // recycled pid.
    ExitStatus wait_child(Child& child)
    {
        siginfo_t info {};
        while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) { }
        // The child is a zombie here and its pid is still taken. Setting exited and reaping under
        // one lock leaves kill_tree two outcomes: it gets the lock first and signals a pid that is
        // still this child's, or it comes later, sees exited and does nothing.
        std::lock_guard lock(child.mutex);
        child.exited = true;
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) { }
        return decode_wait_status(status);
    }

    Json status_json(const ExitStatus& s)
    {
        return Json { { "code", s.code ? Json(*s.code) : Json(nullptr) },
            { "signal", s.signal ? Json(*s.signal) : Json(nullptr) } };
    }

    std::shared_ptr<Child> make_child(std::string id, const StartedProcess& p)
    {
        auto child = std::make_shared<Child>();
        child->id = std::move(id);
        child->pid = p.pid;
        child->stdin_fd = p.stdin_fd;
        return child;
    }

    // The reader thread starts only after the reply, so the reply is given before the first event
    // for that id. A refusal ahead of claim_id leaves nothing to undo; a failed start has to give
    // the id back, or it would stay reserved.
    void spawn(
        const std::shared_ptr<Registry>& registry, const Json& args, const CallContext& ctx, const ReplyFn& reply)
    {
        auto req = read_request(args);
        if (!req)
            return reply(false, Json(req.error()));
        auto wanted = arg_opt_text(args, "id");
        if (!wanted)
            return reply(false, Json(wanted.error()));
        auto id = registry->claim_id(*wanted);
        if (!id)
            return reply(false, Json(id.error()));
        auto started = start_process(req->program, req->args, req->cwd, true);
        if (!started) {
            registry->release_id(*id);
            return reply(false, Json(started.error()));
        }
        auto child = make_child(*id, *started);
        registry->add(child);
        reply(true, Json { { "id", *id }, { "pid", started->pid } });

        // The detached thread keeps a plain pointer to the context, so the context has to outlive
        // it; registry and child are held by shared_ptr.
        AppContext* app = &ctx.app;
        std::thread([registry, child, app, window = ctx.window, out = started->stdout_fd, err = started->stderr_fd] {
            auto emit = [&](std::string_view kind, Json payload) {
                app->events().emit_to(window, command_event(child->id, kind), payload);
            };
            // The lines of one read go out as one event: an event per line costs the page far more
            // than the line itself when a runner prints at full speed.
            std::vector<std::string> batch[2];
            // Index 0 is stdout and 1 is stderr, one below the stream numbers that drain_pipes
            // passes. When a read adds no line, the batch is empty and no event goes out.
            auto flush = [&](int i) {
                if (batch[i].empty())
                    return;
                emit(i == 0 ? "stdout" : "stderr", Json(std::move(batch[i])));
                batch[i].clear();
            };
            LineSplitter out_lines([&](std::string line) { batch[0].push_back(std::move(line)); });
            LineSplitter err_lines([&](std::string line) { batch[1].push_back(std::move(line)); });
            int failure = drain_pipes(out, err, [&](int stream, std::string_view data) {
                (stream == 1 ? out_lines : err_lines).feed(data);
                flush(stream - 1);
            });
            out_lines.finish();
            err_lines.finish();
            flush(0);
            flush(1);
            // A read failure does not cut the sequence short: the child is still waited for, and
            // close still follows as its last event.
            if (failure)
                emit("error", Json(os_error("failed to read the output of the child", failure)));
            auto status = wait_child(*child);
            child->close_stdin();
            emit("close", status_json(status));
            // Removed after the close event, so the id cannot be claimed again while events of
            // this child are still to come.
            registry->remove(child->id);
            // A runner's output passed through this thread's arena in many small pieces; the freed
            // pages go back rather than stay with the process.
            malloc_trim(0);
        }).detach();
    }

    // Collects the whole output and replies once, from the reader thread, when the process has
    // ended. The child is registered although its id is not told to the caller, because that is
    // how the exit hook finds it.
    void execute(const std::shared_ptr<Registry>& registry, const Json& args, const ReplyFn& reply)
    {
        auto req = read_request(args);
        if (!req)
            return reply(false, Json(req.error()));
        auto id = registry->claim_id(std::nullopt);
        auto started = start_process(req->program, req->args, req->cwd, false);
        if (!started) {
            registry->release_id(*id);
            return reply(false, Json(started.error()));
        }
        auto child = make_child(*id, *started);
        registry->add(child);
        std::thread([registry, child, reply, out = started->stdout_fd, err = started->stderr_fd] {
            std::string streams[2];
            int failure
                = drain_pipes(out, err, [&](int stream, std::string_view data) { streams[stream - 1].append(data); });
            auto status = wait_child(*child);
            registry->remove(child->id);
            if (failure)
                return reply(false, Json(os_error("failed to read the output of the child", failure)));
            Json result = status_json(status);
            // Converted only when complete: a program may print any bytes, and a character of
            // several bytes can be split between two reads.
            result["stdout"] = utf8::lossy(streams[0]);
            result["stderr"] = utf8::lossy(streams[1]);
            reply(true, std::move(result));
        }).detach();
    }

    Result<Json> write_stdin(Registry& registry, const Json& args)
    {
        auto id = TRY(arg_text(args, "id"));
        auto data = TRY(arg_text(args, "data"));
        std::string bytes = data;
        // Only the exact word base64 asks for decoding. With no `encoding`, another word or a
        // value that cannot be read as text, data is written as it stands.
        if (arg_opt_text(args, "encoding").value_or(std::nullopt) == std::optional<std::string>("base64")) {
            auto decoded = crypto::base64_decode(data);
            if (!decoded)
                return make_error("invalid argument `data`: expected Base64 text");
            bytes.assign(decoded->begin(), decoded->end());
        }
        auto child = registry.find(id);
        bool ended = false;
        if (child) {
            // Let go before the write. If it were held during the write, a child that does not
            // read its input could not be killed, because kill_tree would wait for the same mutex.
            std::lock_guard lock(child->mutex);
            ended = child->exited;
        }
        // A child that has ended is gone even while its reader is still reporting the close.
        if (!child || ended)
            return make_error(fmt::format("no running child with id {}", id));
        // Held for the whole loop, so that two writes to one child do not mix and close_stdin
        // cannot close the descriptor in between.
        std::lock_guard lock(child->stdin_mutex);
        if (child->stdin_fd < 0)
            return make_error(os_error(fmt::format("failed to write to child {}", id), EPIPE));
        size_t done = 0;
        // write may take less than it is offered. With 100000 bytes and a first call that takes
        // 65536, the next call offers the remaining 34464. Empty data skips the loop and succeeds.
        while (done < bytes.size()) {
            ssize_t n = ::write(child->stdin_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return make_error(os_error(fmt::format("failed to write to child {}", id), errno));
            done += static_cast<size_t>(n);
        }
        return Json(nullptr);
    }

} // namespace

Result<fs::path> resolve_companion(std::string_view name)
{
    const Companion* found = nullptr;
    for (auto& c : kCompanions)
        if (c.name == name)
            found = &c;
    if (!found)
        return make_error(fmt::format(
            "program {} is not allowed: the command service runs only cli, recorder, kestrion-agent and qzp-vector-db",
            name));
    fs::path dir = fs::path(dirs::app_data_dir()) / ".dependencies";
    fs::path program = dir / found->file;
    std::error_code ec;
    auto real = fs::canonical(program, ec);
    if (ec)
        return make_error(os_error(fmt::format("program {} not found at {}", name, program.string()), ENOENT));
    auto real_dir = fs::canonical(dir, ec);
    // The parent has to be the folder itself, not just lie below it. If .dependencies/qzp links to
    // /opt/x/qzp, real.parent_path() is /opt/x and the program is refused. The folder is made
    // canonical too, since it may itself be reached through a link.
    if (ec || real.parent_path() != real_dir)
        return make_error(
            fmt::format("program {} is not allowed: {} lies outside {}", name, real.string(), dir.string()));
    struct stat st { };
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return make_error(
            os_error(fmt::format("program {} at {} is not a regular file", name, program.string()), EACCES));
    return real;
}

std::string command_event(std::string_view id, std::string_view kind) { return fmt::format("command:{}:{}", id, kind); }

void register_command_services(ServiceTable& table, AppContext& app)
{
    // A child that ends before reading what we write must not end the application.
    std::signal(SIGPIPE, SIG_IGN);
    auto registry = std::make_shared<Registry>();
    app.add_exit_hook([registry] { registry->kill_all(); });

    table.add("command.spawn",
        [registry](const Json& args, const CallContext& ctx, ReplyFn reply) { spawn(registry, args, ctx, reply); });
    table.add("command.execute",
        [registry](const Json& args, const CallContext&, ReplyFn reply) { execute(registry, args, reply); });
    table.add("command.write",
        async_service([registry](const Json& args, const CallContext&) { return write_stdin(*registry, args); }));
    table.add("command.kill", sync_service([registry](const Json& args, const CallContext&) -> Result<Json> {
        auto id = TRY(arg_text(args, "id"));
        // An unknown id is no error, since the child may have ended on its own just before. A
        // reply does not mean that the child is gone: its end is reported by the close event.
        if (auto child = registry->find(id))
            child->kill_tree();
        return Json(nullptr);
    }));
}

} // namespace kestrion::services
