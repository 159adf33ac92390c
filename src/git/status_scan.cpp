/*
 * Finds the paths whose git status may differ from the index, using only folder listings and stat
 * data, never file contents. The index becomes a StatusTree of folders, which a Scanner walks
 * alongside the working directory with several threads. Tracked files with unchanged stat data are
 * left out; changed, missing and unknown names are collected, together with entries that stat data
 * cannot settle. The result is a sorted list without repeats, or nullopt when the scan fails or
 * collects too many. The tree points into the index's own entries, so the index must stay alive
 * and unmodified while the tree is in use.
 */
#include "git/status_scan.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion::git {
namespace {

    // One folder of the index: its tracked files and the subfolders that hold tracked files.
    struct Node {
        std::string_view path; // relative, without a trailing "/"; empty for the top
        std::vector<std::pair<std::string_view, const git_index_entry*>> files;
        std::vector<std::pair<std::string_view, Node*>> dirs;
    };

    // Binary search by name, so the vector must be sorted by its first member. Returns end() when
    // the name is absent.
    template<typename V> auto find_name(V& sorted, std::string_view name)
    {
        auto it = std::lower_bound(
            sorted.begin(), sorted.end(), name, [](const auto& item, std::string_view n) { return item.first < n; });
        return it != sorted.end() && it->first == name ? it : sorted.end();
    }

    std::string_view dir_of(std::string_view path)
    {
        auto slash = path.rfind('/');
        return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }

    std::string_view base_of(std::string_view path)
    {
        auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }

    // What the index would hold as the mode of this file; 0 for anything it cannot hold.
    std::uint32_t index_mode(const struct stat& st)
    {
        if (S_ISLNK(st.st_mode))
            return GIT_FILEMODE_LINK;
        if (S_ISREG(st.st_mode))
            return (st.st_mode & S_IXUSR) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
        return 0;
    }

    // Both sides are cut to 32 bits, so a later time still equals its shortened copy in the index.
    bool same_time(const git_index_time& t, const struct timespec& ts)
    {
        // The index keeps 32-bit seconds.
        return static_cast<std::uint32_t>(t.seconds) == static_cast<std::uint32_t>(ts.tv_sec)
            && t.nanoseconds == static_cast<std::uint32_t>(ts.tv_nsec);
    }

    // Entries whose status libgit2 works out from more than their own stat data.
    bool needs_judging(const git_index_entry& e)
    {
        // These are conflict stages, submodules, and entries marked assume-unchanged,
        // intent-to-add or skip-worktree.
        return GIT_INDEX_ENTRY_STAGE(&e) != 0 || e.mode == GIT_FILEMODE_COMMIT || (e.flags & GIT_INDEX_ENTRY_VALID)
            || (e.flags_extended & (GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE));
    }

} // namespace

// The index as a tree of folders, read-only once built, so scanning threads share it without a
// lock. Entries that need judging get no place in it: a folder holding nothing else has no Node
// and looks unknown to the scan.
class StatusTree {
public:
    explicit StatusTree(git_index* index)
    {
        m_root = &m_nodes.emplace_back();
        std::unordered_map<std::string_view, Node*> by_path { { std::string_view(), m_root } };
        std::size_t n = git_index_entrycount(index);
        for (std::size_t i = 0; i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index, i);
            std::string_view path(e->path);
            if (needs_judging(*e))
                m_judged.push_back(path);
            else
                node_for(by_path, dir_of(path))->files.emplace_back(base_of(path), e);
        }
        // find_name needs name order, which index order does not give: "a.b/x" comes before "a/x"
        // because '.' sorts below '/', yet the name "a" sorts before "a.b".
        for (Node& node : m_nodes) {
            std::sort(
                node.files.begin(), node.files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            std::sort(
                node.dirs.begin(), node.dirs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        }
    }

    const Node& root() const { return *m_root; }
    std::size_t folders() const { return m_nodes.size(); }
    const std::vector<std::string_view>& judged() const { return m_judged; }

private:
    // Creates the missing folders upwards until it meets a known one. For "a/b/c.txt" it adds
    // "a/b", then "a", and links "a" into the top folder; the top's empty path is in by_path from
    // the start, which ends the recursion.
    Node* node_for(std::unordered_map<std::string_view, Node*>& by_path, std::string_view dir)
    {
        if (auto it = by_path.find(dir); it != by_path.end())
            return it->second;
        Node* node = &m_nodes.emplace_back();
        node->path = dir;
        by_path.emplace(dir, node);
        node_for(by_path, dir_of(dir))->dirs.emplace_back(base_of(dir), node);
        return node;
    }

    // A deque, because Node pointers are kept in dirs and by_path and must survive further
    // emplace_back calls.
    std::deque<Node> m_nodes;
    Node* m_root = nullptr;
    std::vector<std::string_view> m_judged; // entries always left to libgit2
};

namespace {

    // One scan of the working directory. Call run() once, and take() only if it returned true.
    class Scanner {
    public:
        Scanner(const StatusTree& tree, std::size_t max_suspects, std::int64_t index_seconds)
            : m_tree(tree)
            , m_max(max_suspects)
            , m_index_seconds(index_seconds)
        {
            for (std::string_view path : tree.judged())
                add(m_out, path);
        }

        // Folders are scanned by a few threads: the time goes into stat and readdir calls, and
        // the kernel serves them in parallel.
        bool run(const std::string& workdir, unsigned threads)
        {
            int fd = open(workdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return false;
            // No lock is needed yet, as no other thread has started.
            m_queue.push_back({ fd, &m_tree.root() });
            // Turns 0 into 1 and allows at most one thread per folder; the tree always has its top
            // folder, so the upper bound is at least 1.
            threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(m_tree.folders()));
            m_threads = threads;
            std::vector<std::vector<std::string>> found(threads);
            std::vector<std::thread> pool;
            // Each thread fills its own list, so paths need no lock. The calling thread works too,
            // as number 0.
            for (unsigned t = 1; t < threads; ++t)
                pool.emplace_back([this, &found, t] { work(found[t]); });
            work(found[0]);
            for (auto& th : pool)
                th.join();
            for (auto& part : found)
                m_out.insert(m_out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            return !m_failed && !over();
        }

        // Repeats do occur: a conflicted path has an entry per stage, and a judged file is found
        // again as an unknown name in a scanned folder.
        std::vector<std::string> take()
        {
            std::sort(m_out.begin(), m_out.end());
            m_out.erase(std::unique(m_out.begin(), m_out.end()), m_out.end());
            return std::move(m_out);
        }

    private:
        struct Task {
            int fd;
            const Node* node;
        };
        using Paths = std::vector<std::string>;

        void add(Paths& out, std::string_view path)
        {
            out.emplace_back(path);
            // Relaxed order is enough, since the count guards no other data; the lists are merged
            // only after the threads are joined. Repeats count as well, as they are dropped later.
            m_count.fetch_add(1, std::memory_order_relaxed);
        }
        // Exactly m_max paths are still accepted; one more fails the scan.
        bool over() const { return m_count.load(std::memory_order_relaxed) > m_max; }

        // A folder that is gone or no longer a folder: every entry below it, and the name itself
        // for whatever stands there now.
        void add_tree(Paths& out, const Node& node)
        {
            add(out, node.path);
            for (const auto& [name, e] : node.files)
                add(out, e->path);
            for (const auto& [name, child] : node.dirs)
                add_tree(out, *child);
        }

        bool stat_unchanged(int dfd, const char* name, const git_index_entry& e) const
        {
            struct stat st;
            // A symbolic link is compared as the link itself, not as its target.
            if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            // A file changed in the second the index was written may still match it.
            if (e.mtime.seconds >= m_index_seconds || st.st_mtim.tv_sec >= m_index_seconds)
                return false;
            return index_mode(st) == e.mode && static_cast<std::uint32_t>(st.st_size) == e.file_size
                && same_time(e.mtime, st.st_mtim) && same_time(e.ctime, st.st_ctim)
                && static_cast<std::uint32_t>(st.st_ino) == e.ino && st.st_uid == e.uid && st.st_gid == e.gid;
        }

        // The loop of each thread. m_lock guards m_queue, m_busy and m_failed, and is released
        // only while waiting and during scan().
        void work(Paths& out)
        {
            std::vector<char> buffer(dirents_buffer_size);
            std::vector<Task> children;
            std::unique_lock lock(m_lock);
            for (;;) {
                // An empty queue alone does not end the walk, because a busy thread may still add
                // subfolders.
                m_wake.wait(lock, [this] { return !m_queue.empty() || m_busy == 0; });
                if (m_queue.empty()) {
                    // The walk is over: the others may still wait for work.
                    m_wake.notify_all();
                    break;
                }
                Task task = m_queue.back();
                m_queue.pop_back();
                // After a failure the queue is still drained, because each task owns an open
                // descriptor.
                if (m_failed) {
                    close(task.fd);
                    continue;
                }
                ++m_busy;
                lock.unlock();
                children.clear();
                bool ok = scan(task, out, children, buffer);
                lock.lock();
                if (!ok)
                    m_failed = true;
                // The children are queued and m_busy is lowered under one hold of the lock;
                // otherwise a waiting thread could see an empty queue with nobody busy and leave
                // too early.
                for (Task& child : children) {
                    if (m_failed)
                        close(child.fd);
                    else
                        m_queue.push_back(child);
                }
                --m_busy;
                // This thread takes one of the new folders itself; waking every thread for each
                // folder costs more than the folder's own calls.
                for (std::size_t i = 1; i < children.size() && i < m_threads; ++i)
                    m_wake.notify_one();
            }
        }

        // Reads one folder; takes ownership of its descriptor and hands out those of subfolders.
        // The entries come straight from getdents64: a DIR stream would add an fstat and two
        // fcntl calls per folder.
        bool scan(Task task, Paths& out, std::vector<Task>& children, std::vector<char>& buffer)
        {
            const Node& node = *task.node;
            int dfd = task.fd;
            std::vector<bool> file_seen(node.files.size()), dir_seen(node.dirs.size());
            bool ok = true;
            while (ok && !over()) {
                ssize_t got = getdents64(dfd, buffer.data(), buffer.size());
                if (got <= 0) {
                    // 0 marks the end of the folder; a negative result is an error and fails the
                    // whole scan.
                    ok = got == 0;
                    break;
                }
                for (std::size_t at = 0; at < static_cast<std::size_t>(got) && !over();) {
                    const auto* de = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
                    // Records vary in length, so d_reclen gives the way to the next.
                    at += de->d_reclen;
                    std::string_view name(de->d_name);
                    // Only the top folder's .git is skipped; in a subfolder that name is treated
                    // like any other.
                    if (name == "." || name == ".." || (node.path.empty() && name == ".git"))
                        continue;
                    bool known = false;
                    if (auto f = find_name(node.files, name); f != node.files.end()) {
                        known = true;
                        file_seen[f - node.files.begin()] = true;
                        // A tracked file that has become a folder lands here too: index_mode gives
                        // 0 for it, which matches no entry.
                        if (!stat_unchanged(dfd, de->d_name, *f->second))
                            add(out, f->second->path);
                    }
                    if (auto d = find_name(node.dirs, name); d != node.dirs.end()) {
                        known = true;
                        dir_seen[d - node.dirs.begin()] = true;
                        int sub = -1;
                        // Some file systems report DT_UNKNOWN, so opening decides. O_NOFOLLOW
                        // makes it fail for a symbolic link, which then counts as a replaced
                        // folder.
                        if (de->d_type == DT_DIR || de->d_type == DT_UNKNOWN)
                            sub = openat(dfd, de->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                        if (sub < 0)
                            add_tree(out, *d->second);
                        else
                            children.push_back({ sub, d->second });
                    }
                    // An unknown folder is reported by its name alone and not entered: a new
                    // "build" in "src" yields the single path "src/build". Ignore rules are not
                    // consulted here.
                    if (!known) {
                        std::string path(node.path);
                        if (!path.empty())
                            path += '/';
                        path += name;
                        add(out, path);
                    }
                }
            }
            close(dfd);
            // Whatever the listing did not show is missing from disk. After an early stop the
            // marks are incomplete, but then run() returns false and the paths go unused.
            for (std::size_t i = 0; i < node.files.size(); ++i)
                if (!file_seen[i])
                    add(out, node.files[i].second->path);
            for (std::size_t i = 0; i < node.dirs.size(); ++i)
                if (!dir_seen[i])
                    add_tree(out, *node.dirs[i].second);
            return ok;
        }

        static constexpr std::size_t dirents_buffer_size = 32 * 1024;
        // Held by reference, so the tree must outlive the scanner.
        const StatusTree& m_tree;
        std::size_t m_max;
        std::int64_t m_index_seconds;
        Paths m_out;
        std::atomic<std::size_t> m_count { 0 };
        std::mutex m_lock;
        std::condition_variable m_wake;
        std::vector<Task> m_queue;
        // Threads currently inside scan().
        int m_busy = 0;
        unsigned m_threads = 1;
        bool m_failed = false;
    };

} // namespace

std::shared_ptr<const StatusTree> build_status_tree(git_index* index) { return std::make_shared<StatusTree>(index); }

// The tree must come from this same index; nothing here checks it. The index file's own
// modification time sets the limit from which file times are no longer trusted.
std::optional<std::vector<std::string>> find_status_suspects(
    const std::string& workdir, git_index* index, const StatusTree& tree, std::size_t max_suspects, unsigned threads)
{
    const char* index_path = git_index_path(index);
    struct stat ist;
    if (!index_path || stat(index_path, &ist) != 0)
        return std::nullopt;
    Scanner scanner(tree, max_suspects, ist.st_mtim.tv_sec);
    if (threads == 0) {
        // A thread pays for itself from a few hundred stat calls on.
        threads = std::min<unsigned>(std::thread::hardware_concurrency(), 8);
        // 1200 entries give 1200 / 500 + 1 = 3 threads, and from 3500 on the cap of 8 applies.
        // hardware_concurrency may return 0, which run() raises to 1.
        threads = std::min<unsigned>(threads, static_cast<unsigned>(git_index_entrycount(index) / 500 + 1));
    }
    if (!scanner.run(workdir, threads))
        return std::nullopt;
    return scanner.take();
}

// Builds a tree for this one call. It can go afterwards because the returned strings are copies;
// for repeated scans of an unchanged index, build_status_tree saves the rebuilding.
std::optional<std::vector<std::string>> find_status_suspects(
    const std::string& workdir, git_index* index, std::size_t max_suspects, unsigned threads)
{
    return find_status_suspects(workdir, index, StatusTree(index), max_suspects, threads);
}

} // namespace kestrion::git
