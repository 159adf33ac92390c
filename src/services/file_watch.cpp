// fileWatch.*: changes under a path reported as debounced events, one inotify watcher thread
// per watch.
#include "services/fs_scope.hpp"
#include "services/register.hpp"
#include "services/service_util.hpp"

#include "support/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

    using Clock = std::chrono::steady_clock;

    // IN_IGNORED and IN_Q_OVERFLOW arrive without being asked for. Recursive watches depend on
    // IN_CREATE and IN_MOVED_TO to learn of new folders.
    constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
        | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

    // start sets up the descriptors and the first watches on the caller's thread, then run takes
    // over on m_thread. From then on only that thread touches m_paths, m_pending and the two
    // times, so they need no lock. m_emit is called on that thread as well.
    class Watch {
    public:
        using Emit = std::function<void(Json payload)>;

        static Result<std::unique_ptr<Watch>> start(fs::path root, bool recursive, int debounce_ms, Emit emit)
        {
            auto w = std::unique_ptr<Watch>(new Watch(std::move(root), recursive, debounce_ms, std::move(emit)));
            if (w->m_inotify < 0 || w->m_stop < 0)
                return make_error(os_error("failed to start a file watcher", errno));
            struct stat st { };
            if (::stat(w->m_root.c_str(), &st) != 0)
                return make_error(os_error(fmt::format("failed to watch {}", w->m_root.string()), errno));
            bool is_dir = S_ISDIR(st.st_mode);
            // A file is watched through its folder: a write that replaces it (ours, an editor's,
            // git's) gives the name a new file, which a watch on the old one would never see.
            if (!is_dir)
                w->m_file_name = w->m_root.filename().string();
            // For the file /a/b.txt this watches /a and keeps b.txt as m_file_name. If the folder
            // cannot be watched, the name is cleared and the file itself is watched; an empty
            // m_file_name means that m_root is the watched object.
            if (is_dir || !w->add(w->m_root.parent_path(), false, nullptr)) {
                w->m_file_name.clear();
                if (!w->add(w->m_root, is_dir && w->m_recursive, nullptr))
                    return make_error(os_error(fmt::format("failed to watch {}", w->m_root.string()), errno));
            }
            // Started last, when the first watches are in place. The raw pointer holds because the
            // Watch keeps its heap address when the unique_ptr moves, and the destructor joins the
            // thread.
            w->m_thread = std::thread([raw = w.get()] { raw->run(); });
            return w;
        }

        ~Watch()
        {
            // The write makes m_stop readable and so wakes poll. The descriptors are closed only
            // after the join, since the thread uses them until it returns.
            if (m_thread.joinable()) {
                uint64_t one = 1;
                [[maybe_unused]] auto n = ::write(m_stop, &one, sizeof one);
                m_thread.join();
            }
            if (m_inotify >= 0)
                ::close(m_inotify);
            if (m_stop >= 0)
                ::close(m_stop);
        }

    private:
        Watch(fs::path root, bool recursive, int debounce_ms, Emit emit)
            : m_root(std::move(root))
            , m_recursive(recursive)
            , m_debounce(debounce_ms)
            , m_emit(std::move(emit))
            , m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
            , m_stop(::eventfd(0, EFD_CLOEXEC))
        {
        }

        // Watches dir (and, recursively, its folders); entries found are reported when found is set:
        // they may have been created before the watch was in place.
        bool add(const fs::path& path, bool recursive, std::set<std::string>* found)
        {
            // inotify returns the same wd for a folder it already watches, so when a folder is
            // renamed inside the tree this call replaces its path in m_paths.
            int wd = ::inotify_add_watch(m_inotify, path.c_str(), kMask | IN_DONT_FOLLOW);
            if (wd < 0)
                return false;
            m_paths[wd] = path;
            if (!recursive)
                return true;
            std::error_code ec;
            // Listing comes after the watch is set: an entry made before the listing is found by
            // it, a later one raises an event. Linked folders are left out, so a link back up the
            // tree cannot make the recursion endless. A nested add that fails does not fail the
            // outer one.
            for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
                if (found)
                    found->insert(it->path().string());
                std::error_code sec;
                if (it->is_directory(sec) && !it->is_symlink(sec))
                    add(it->path(), true, found);
            }
            return true;
        }

        void read_events()
        {
            alignas(inotify_event) char buf[64 * 1024];
            for (;;) {
                ssize_t n = ::read(m_inotify, buf, sizeof buf);
                if (n <= 0)
                    return;
                for (char* p = buf; p < buf + n;) {
                    auto* ev = reinterpret_cast<inotify_event*>(p);
                    // A record is a 16-byte header plus len bytes of padded name: with len 16 the
                    // next one starts 32 bytes on. p moves before the first continue, which would
                    // otherwise meet the same record again.
                    p += sizeof(inotify_event) + ev->len;
                    if (ev->mask & IN_Q_OVERFLOW) {
                        // Events were lost: report the root so that the caller looks again.
                        m_pending.insert(m_root.string());
                        note_change();
                        continue;
                    }
                    auto it = m_paths.find(ev->wd);
                    if (it == m_paths.end())
                        continue;
                    if (ev->mask & IN_IGNORED) {
                        m_paths.erase(it);
                        continue;
                    }
                    // Temporaries of whole-file writes come and go; the rename that ends one is
                    // reported as a change of its target.
                    if (ev->len && atomic_file::is_temporary_name(ev->name))
                        continue;
                    fs::path changed = ev->len ? it->second / ev->name : it->second;
                    if (!m_file_name.empty()) {
                        // Watching one file through its folder: only its name counts, and the
                        // folder going away takes the file with it.
                        if (ev->len && m_file_name != ev->name)
                            continue;
                        changed = m_root;
                    }
                    m_pending.insert(changed.string());
                    // A new folder needs watches of its own. Files put into it before those exist
                    // raise no event, so add writes what it finds straight into m_pending.
                    if (m_recursive && m_file_name.empty() && (ev->mask & IN_ISDIR)
                        && (ev->mask & (IN_CREATE | IN_MOVED_TO)))
                        add(changed, true, &m_pending);
                    note_change();
                }
            }
        }

        // m_first keeps the time of the first change since the last flush, m_last that of the
        // newest. A default m_first means that nothing has been noted yet.
        void note_change()
        {
            auto now = Clock::now();
            if (m_first == Clock::time_point {})
                m_first = now;
            m_last = now;
        }

        void flush()
        {
            Json paths = Json::array();
            for (auto& p : m_pending)
                paths.push_back(p);
            m_pending.clear();
            m_first = {};
            m_emit(Json { { "paths", std::move(paths) } });
        }

        void run()
        {
            using namespace std::chrono;
            for (;;) {
                int timeout = -1;
                if (!m_pending.empty()) {
                    // With a debounce of 100 and a change every 50 ms, m_last + 100 keeps moving
                    // away and m_first + 1000 ends the wait. With 0, due is m_last, which has
                    // already passed, so the batch goes out at once.
                    auto now = Clock::now();
                    // Quiet for the debounce time, or pending for ten times it under constant change.
                    auto due = std::min(
                        m_last + milliseconds(m_debounce), m_first + milliseconds(10 * std::max(m_debounce, 1)));
                    // A due time in the past gives a negative count, and a negative timeout would
                    // make poll wait without end, hence the 0. Less than a millisecond left is cut
                    // to 0 too and flushes now.
                    timeout = static_cast<int>(std::max<long>(0, duration_cast<milliseconds>(due - now).count()));
                    if (timeout == 0) {
                        flush();
                        continue;
                    }
                }
                pollfd fds[2] = { { m_inotify, POLLIN, 0 }, { m_stop, POLLIN, 0 } };
                int rc = ::poll(fds, 2, timeout);
                if (rc < 0 && errno != EINTR)
                    return;
                // Stop is looked at before new events; changes still pending are dropped.
                if (fds[1].revents)
                    return;
                if (fds[0].revents)
                    read_events();
            }
        }

        fs::path m_root;
        std::string m_file_name; // set when the root is a file watched through its folder
        bool m_recursive;
        int m_debounce;
        Emit m_emit;
        int m_inotify;
        int m_stop;
        std::map<int, fs::path> m_paths;
        std::set<std::string> m_pending;
        Clock::time_point m_first {}, m_last {};
        std::thread m_thread;
    };

    // A null entry is an id claimed while its watch is being started. claim puts it there, and set
    // either fills it or, given null, erases it.
    class Watches {
    public:
        Result<std::string> claim(const std::optional<std::string>& wanted)
        {
            std::lock_guard lock(m_mutex);
            std::string id = wanted ? *wanted : fmt::format("w{}", ++m_next);
            TRY(check_client_id(id));
            if (m_watches.count(id))
                return make_error(fmt::format("watch id {} is already in use", id));
            m_watches[id] = nullptr;
            return id;
        }
        void set(const std::string& id, std::unique_ptr<Watch> w)
        {
            std::lock_guard lock(m_mutex);
            if (w)
                m_watches[id] = std::move(w);
            else
                m_watches.erase(id);
        }
        bool remove(const std::string& id)
        {
            // Declared outside the block so that it is destroyed after the lock is released. The
            // join can wait for an emit in progress, and other calls would be stuck on m_mutex
            // meanwhile.
            std::unique_ptr<Watch> gone;
            {
                std::lock_guard lock(m_mutex);
                auto it = m_watches.find(id);
                if (it == m_watches.end())
                    return false;
                gone = std::move(it->second);
                m_watches.erase(it);
            }
            return true; // the watcher thread is joined here, outside the lock
        }
        void clear()
        {
            std::map<std::string, std::unique_ptr<Watch>> all;
            {
                std::lock_guard lock(m_mutex);
                all.swap(m_watches);
            }
        }

    private:
        std::mutex m_mutex;
        std::map<std::string, std::unique_ptr<Watch>> m_watches;
        unsigned long m_next = 0;
    };

} // namespace

void register_file_watch_services(ServiceTable& table, AppContext& app)
{
    auto watches = std::make_shared<Watches>();
    app.add_exit_hook([watches] { watches->clear(); });

    table.add("fileWatch.watch", sync_service([watches](const Json& args, const CallContext& ctx) -> Result<Json> {
        auto raw = TRY(arg_text(args, "path"));
        auto path = TRY(scoped_path(raw));
        auto wanted = TRY(arg_opt_text(args, "id"));
        // A missing or non-numeric value means 0; 90000 becomes 60000 and -5 becomes 0.
        int debounce = 0;
        if (auto it = args.find("debounceMs"); it != args.end() && it->is_number())
            debounce = std::clamp(it->get<int>(), 0, 60'000);
        // Claimed before the watcher starts, because the event name contains the id and the thread
        // may emit as soon as it runs.
        auto id = TRY(watches->claim(wanted));
        AppContext* app = &ctx.app;
        auto event = "fileWatch:" + id;
        std::error_code ec;
        auto root = fs::weakly_canonical(path, ec);
        auto w = Watch::start(ec ? path : root, arg_flag(args, "recursive"), debounce,
            [app, window = ctx.window, event](Json payload) { app->events().emit_to(window, event, payload); });
        if (!w) {
            watches->set(id, nullptr);
            return make_error(w.error());
        }
        watches->set(id, std::move(*w));
        return Json(id);
    }));

    table.add("fileWatch.unwatch", sync_service([watches](const Json& args, const CallContext&) -> Result<Json> {
        auto id = TRY(arg_text(args, "id"));
        if (!watches->remove(id))
            return make_error(fmt::format("no file watch with id {}", id));
        return Json(nullptr);
    }));
}

} // namespace kestrion::services
