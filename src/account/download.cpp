/*
 * Downloads a zip archive, unpacks it and installs the program it holds under a chosen name.
 * download_file streams the body to a file in the target folder while a ProgressTask thread reads
 * the shared byte counter and emits events. Once the task is stopped and the file closed, install
 * unpacks into a staging folder inside the target, sets the program aside, merges the remaining
 * entries and renames the program into place last. Entry names and links are checked before
 * libarchive writes them.
 */
#include "account/download.hpp"

#include "support/atomic_file.hpp"
#include "support/file_mode.hpp"
#include "support/http_client.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrion::download {

namespace fs = std::filesystem;

namespace {

    constexpr std::chrono::seconds download_timeout { 1800 };

    // Libarchive frees readers and writers through different functions, hence two deleters. With
    // them extract_to can return from any step without releasing its handles by hand.
    struct ReadArchiveDeleter {
        void operator()(archive* a) const { archive_read_free(a); }
    };
    struct WriteArchiveDeleter {
        void operator()(archive* a) const { archive_write_free(a); }
    };

    // Sole owner of one descriptor, with a negative value meaning none. Copying is disabled
    // because two owners would close the same number twice.
    class UniqueFd {
    public:
        explicit UniqueFd(int fd)
            : m_fd(fd)
        {
        }
        ~UniqueFd() { close(); }
        UniqueFd(const UniqueFd&) = delete;
        UniqueFd& operator=(const UniqueFd&) = delete;
        int get() const { return m_fd; }
        // False when the kernel reports a deferred write error.
        bool close()
        {
            // Closing twice, or closing a failed open, counts as success, so the destructor can
            // run after an explicit close.
            if (m_fd < 0)
                return true;
            int rc = ::close(m_fd);
            // Cleared even when close fails: Linux has released the number by then, and a second
            // close could hit a descriptor another thread has just opened.
            m_fd = -1;
            return rc == 0;
        }

    private:
        int m_fd;
    };

    // Repeats until everything is written, since write may accept less than asked: if 4 of 10
    // bytes are taken, the next round offers the remaining 6.
    bool write_all(int fd, std::string_view data)
    {
        while (!data.empty()) {
            ssize_t n = ::write(fd, data.data(), data.size());
            if (n < 0) {
                // A signal interrupted the call before any byte was written, so the same data is
                // offered again.
                if (errno == EINTR)
                    continue;
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    bool is_loopback(const std::string& host)
    {
        in_addr v4 {};
        if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
            return (ntohl(v4.s_addr) >> 24) == 127;
        in6_addr v6 {};
        if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
            return IN6_IS_ADDR_LOOPBACK(&v6);
        return false;
    }

    // A relative path without "..", "." only components or an empty name.
    bool is_plain_relative(std::string name)
    {
        if (name.empty() || name.front() == '/')
            return false;
        // Folder entries end in "/".
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        // Compares whole components, so "a/../b" is refused while "a..b" is an ordinary name.
        for (const auto& part : fs::path(name)) {
            if (part == "..")
                return false;
        }
        // Refuses a final "." component: "." and "dir/." fail, while "./app" passes because its
        // last component is "app".
        return fs::path(name).filename() != "." && !fs::path(name).filename().empty();
    }

    // Whether a link at `entry` (relative to the root) pointing to `target` stays inside the root.
    bool link_stays_inside(const std::string& entry, const std::string& target)
    {
        if (target.empty() || target.front() == '/')
            return false;
        int depth = 0;
        // Walks the link's folder and then its target, counting depth below the root. For entry
        // "a/b/link", target "../../x" goes 1, 2, 1, 0, 1 and passes; "../../../x" reaches -1 and
        // is refused.
        for (const auto& part : fs::path(entry).parent_path() / fs::path(target)) {
            if (part == "..") {
                // Checked at each step rather than at the end, as a path that climbs out and comes
                // back in would finish with a harmless total.
                if (--depth < 0)
                    return false;
            } else if (part != "." && !part.empty()) {
                ++depth;
            }
        }
        return true;
    }

    // Progress task state shared with the download; `done` is set under the lock before the
    // final status goes out, so no progress event can follow it.
    struct ProgressShared {
        // Atomic because the download callback adds to it without taking the mutex while the
        // progress thread reads it.
        std::atomic<std::uint64_t> received { 0 };
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };

    // Runs the progress loop on its own thread from construction until stop. The thread holds
    // references to emit and shared, so both must outlive this object; the id is copied. It uses
    // the constructor's parameter instead of m_shared because m_thread is declared first and
    // starts before m_shared is bound.
    class ProgressTask {
    public:
        ProgressTask(const Emit& emit, const std::string& id, std::uint64_t total, ProgressShared& shared)
            : m_thread([&emit, id, total, &shared] {
                ProgressRule rule(total);
                // The lock is held while emitting and released only during the wait. stop
                // therefore cannot set done halfway through an event, and once it is set the loop
                // sends nothing more.
                std::unique_lock lock(shared.mutex);
                while (!shared.done) {
                    double percentage = 0;
                    auto step = rule.tick(shared.received.load(), percentage);
                    if (step == ProgressRule::Step::End)
                        break;
                    if (step == ProgressRule::Step::Send)
                        emit("download-progress", Json { { "percentage", percentage }, { "id", id } });
                    // Ticks about once a second, but wakes at once when done is set, so stopping
                    // does not have to sit out the interval.
                    shared.cv.wait_for(lock, std::chrono::seconds(1), [&] { return shared.done; });
                }
            })
            , m_shared(shared)
        {
        }
        ~ProgressTask() { stop(); }
        void stop()
        {
            {
                std::lock_guard lock(m_shared.mutex);
                m_shared.done = true;
            }
            m_shared.cv.notify_all();
            // Makes stop repeatable: download_file calls it explicitly and the destructor calls it
            // again.
            if (m_thread.joinable())
                m_thread.join();
        }

    private:
        std::thread m_thread;
        ProgressShared& m_shared;
    };

    // With an empty `prefix` entries are written relative to the working folder; otherwise below
    // `prefix` (an absolute folder path ending in "/"), which the absolute-path flag would refuse.
    Result<void> extract_to(const std::string& archive_path, const std::string& prefix)
    {
        std::unique_ptr<archive, ReadArchiveDeleter> in(archive_read_new());
        std::unique_ptr<archive, WriteArchiveDeleter> out(archive_write_disk_new());
        if (!in || !out)
            return make_error("out of memory");
        archive_read_support_format_zip(in.get());
        // PERM applies the stored modes, UNLINK removes an existing file before creating the new
        // one, and the SECURE flags make libarchive itself refuse ".." and writes through
        // symlinks, on top of the checks below.
        int flags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
            | ARCHIVE_EXTRACT_UNLINK;
        if (prefix.empty())
            flags |= ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;
        archive_write_disk_set_options(out.get(), flags);
        if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
            return make_error(fmt::format("cannot open archive: {}", archive_error_string(in.get())));
        for (;;) {
            archive_entry* entry = nullptr;
            int rc = archive_read_next_header(in.get(), &entry);
            if (rc == ARCHIVE_EOF)
                break;
            // A warning still leaves a usable header, so unpacking continues; any other result
            // ends it.
            if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
                return make_error(fmt::format("cannot read archive: {}", archive_error_string(in.get())));
            const char* raw = archive_entry_pathname(entry);
            std::string name = raw ? raw : "";
            if (!is_plain_relative(name))
                return make_error(fmt::format("refused archive entry: {}", name));
            auto type = archive_entry_filetype(entry);
            if (type == AE_IFLNK) {
                const char* target = archive_entry_symlink(entry);
                if (!target || !link_stays_inside(name, target))
                    return make_error(fmt::format("refused link leaving the folder: {}", name));
            } else if (type != AE_IFREG && type != AE_IFDIR) {
                return make_error(fmt::format("refused special file: {}", name));
            }
            // A hard link names another path from the root, not from its own folder, so it follows
            // the rule for entry names rather than the one for symlinks.
            if (const char* hardlink = archive_entry_hardlink(entry); hardlink && !is_plain_relative(hardlink))
                return make_error(fmt::format("refused link leaving the folder: {}", name));
            // Drops the set-user, set-group and sticky bits: 04755 becomes 0755.
            archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
            // Done after the checks, since a prefixed name is absolute and would be refused.
            // Prefix "/opt/x/" turns "bin/a" into "/opt/x/bin/a". Hard link targets need the same
            // prefix, whereas symlink targets stay as they are because they resolve from the
            // link's own folder.
            if (!prefix.empty()) {
                archive_entry_set_pathname(entry, (prefix + name).c_str());
                if (const char* hardlink = archive_entry_hardlink(entry))
                    archive_entry_set_hardlink(entry, (prefix + hardlink).c_str());
            }
            if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
                return make_error(fmt::format("cannot unpack {}: {}", name, archive_error_string(out.get())));
            if (type == AE_IFREG) {
                const void* block = nullptr;
                std::size_t size = 0;
                la_int64_t offset = 0;
                for (;;) {
                    // Blocks carry their own offsets, so gaps in a sparse entry are kept by
                    // passing the offset on to the writer.
                    rc = archive_read_data_block(in.get(), &block, &size, &offset);
                    if (rc == ARCHIVE_EOF)
                        break;
                    if (rc != ARCHIVE_OK)
                        return make_error(fmt::format("cannot read {}: {}", name, archive_error_string(in.get())));
                    if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                        return make_error(fmt::format("cannot write {}: {}", name, archive_error_string(out.get())));
                }
            }
            if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
                return make_error(fmt::format("cannot finish {}: {}", name, archive_error_string(out.get())));
        }
        // Closed explicitly because libarchive postpones some folder attributes until then, and an
        // error raised inside the deleter would be lost.
        if (archive_write_close(out.get()) != ARCHIVE_OK)
            return make_error(fmt::format("cannot finish unpacking: {}", archive_error_string(out.get())));
        return {};
    }

    // Moves the unpacked tree into place: folders are merged, files replace what is there.
    Result<void> merge_into(const fs::path& from, const fs::path& to)
    {
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(from, ec)) {
            auto dest = to / item.path().filename();
            // symlink_status looks at the link itself on both sides, so a link to a folder is
            // never entered as if it were that folder.
            auto src_status = fs::symlink_status(item.path(), ec);
            auto dest_status = fs::symlink_status(dest, ec);
            bool dest_exists = fs::exists(dest_status);
            // Recursion is needed only when the folder already exists; otherwise the rename below
            // moves the whole subtree. With lib/a in the tree and lib/b installed, lib is entered,
            // a is moved in and b stays.
            if (fs::is_directory(src_status) && dest_exists) {
                if (!fs::is_directory(dest_status))
                    return make_error(fmt::format("{} is in the way", dest.string()));
                if (auto r = merge_into(item.path(), dest); !r)
                    return r;
                continue;
            }
            if (dest_exists && fs::is_directory(dest_status))
                return make_error(fmt::format("{} is in the way", dest.string()));
            // Replaces an existing file in one step. This depends on source and destination
            // sharing a file system, which is why staging lies inside the target folder.
            fs::rename(item.path(), dest, ec);
            if (ec)
                return make_error(fmt::format("cannot move {}: {}", dest.string(), ec.message()));
        }
        if (ec)
            return make_error(fmt::format("cannot list {}: {}", from.string(), ec.message()));
        return {};
    }

    // Best effort: a failed open or fsync is ignored and the installation continues.
    void sync_file(const fs::path& file)
    {
        UniqueFd f(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (f.get() >= 0)
            (void)::fsync(f.get());
    }

    void sync_folder(const fs::path& dir)
    {
        UniqueFd d(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (d.get() >= 0)
            atomic_file::sync_dir(d.get());
    }

    // A private folder beside the installation, removed whatever happens.
    class StagingDir {
    public:
        explicit StagingDir(const fs::path& parent)
        {
            // mkdtemp overwrites the X characters in place, so it needs a writable string, and
            // that string holds the real name afterwards. An empty m_path records failure for ok
            // and for the destructor.
            std::string tmpl = (parent / ".qzp_dependency_staging_XXXXXX").string();
            if (mkdtemp(tmpl.data()))
                m_path = tmpl;
        }
        ~StagingDir()
        {
            if (m_path.empty())
                return;
            std::error_code ec;
            fs::remove_all(m_path, ec);
        }
        StagingDir(const StagingDir&) = delete;
        StagingDir& operator=(const StagingDir&) = delete;
        bool ok() const { return !m_path.empty(); }
        const fs::path& path() const { return m_path; }

    private:
        fs::path m_path;
    };

    // Steps after the body arrived. Everything is unpacked into a staging folder first, so a
    // failure leaves no half-installed program behind.
    Result<void> install(const DownloadRequest& req, const fs::path& archive_path)
    {
        fs::path target(req.target_path);
        StagingDir staging(target);
        if (!staging.ok())
            return make_error("cannot create a staging folder");
        // The unpacked entries get their own subfolder so that the program can be held next to
        // them without being picked up by merge_into.
        auto tree = staging.path() / "tree";
        std::error_code ec;
        fs::create_directory(tree, ec);
        if (ec)
            return make_error(ec.message());
        if (auto r = extract_zip(archive_path.string(), tree.string()); !r)
            return r;

        auto program = tree / req.source_name;
        // The status is taken without following links, so a symlink named like the program does
        // not count as the program.
        if (!fs::is_regular_file(fs::symlink_status(program, ec)))
            return make_error(fmt::format("{} is not in the archive", req.source_name));
        auto held = staging.path() / "program";
        // Taken out of the tree before merging; otherwise it would also be installed under
        // source_name, and before everything else was in place.
        fs::rename(program, held, ec);
        if (ec)
            return make_error(ec.message());
        TRY(set_execute_permissions(held.string()));

        auto final_path = target / req.target_name;
        // Tested before the merge, because a file cannot be renamed over a folder and finding out
        // later would leave the target already changed.
        if (fs::is_directory(fs::symlink_status(final_path, ec)))
            return make_error(fmt::format("{} is a folder", final_path.string()));
        // The program is on the disk before it takes its name, so that a crash never leaves that
        // name holding an empty or partial program.
        sync_file(held);
        if (auto r = merge_into(tree, target); !r)
            return r;
        fs::create_directories(final_path.parent_path(), ec);
        fs::rename(held, final_path, ec);
        if (ec)
            return make_error(fmt::format("cannot install {}: {}", final_path.string(), ec.message()));
        sync_folder(final_path.parent_path());
        sync_folder(target);
        // Reached only after the program has its final name; an earlier failure leaves the
        // downloaded archive where it is.
        fs::remove(archive_path, ec);
        if (ec)
            return make_error(ec.message());
        return {};
    }

} // namespace

ProgressRule::Step ProgressRule::tick(std::uint64_t received, double& percentage)
{
    // Also true at once for a total of 0, which download_file passes when the length is unknown,
    // so such a download gets no percentage events.
    if (received >= m_total)
        return Step::End;
    // Waits until at least one percent has arrived since the last report. With a total of 1000 the
    // step is 10: 5 bytes wait, 10 bytes send 1.0, and the next report needs 20. Below a total of
    // 100 the step is 0, so each tick before the end sends.
    if (received - m_reported < m_total / 100)
        return Step::Wait;
    percentage = static_cast<double>(received) / static_cast<double>(m_total) * 100.0;
    m_reported = received;
    return Step::Send;
}

Result<std::string> allowed_protocols(const std::string& url)
{
    auto parts = TRY(http::parse_url(url));
    if (parts.scheme == "https")
        return std::string("https");
    if (parts.scheme == "http" && is_loopback(parts.host))
        return std::string("http");
    return make_error(fmt::format("downloads need https: {}", url));
}

Result<void> extract_zip(const std::string& archive_path, const std::string& dest)
{
    // libarchive's secure flags want entry names relative to the working folder; a thread of
    // our own with an unshared working folder keeps the rest of the process unaffected.
    Result<void> result = make_error("unpacking did not run");
    // Resolved before the worker changes folder, after which a relative archive path would point
    // below dest.
    auto absolute_archive = fs::absolute(archive_path).string();
    std::thread worker([&] {
        if (::unshare(CLONE_FS) != 0) {
            // Sandboxes may forbid unshare; every entry name is checked on its own anyway.
            result = extract_zip_below(absolute_archive, dest);
            return;
        }
        // A working folder normally belongs to the whole process; only after the unshare above
        // does this change stay within the worker thread.
        if (::chdir(dest.c_str()) != 0) {
            result = make_error(fmt::format("cannot enter {}: {}", dest, std::strerror(errno)));
            return;
        }
        result = extract_to(absolute_archive, "");
    });
    // The worker writes result and uses local variables by reference, so it must finish before
    // they are read or go away.
    worker.join();
    return result;
}

Result<void> extract_zip_below(const std::string& archive_path, const std::string& dest)
{
    // The trailing slash is required because extract_to joins prefix and entry name by plain
    // concatenation.
    return extract_to(fs::absolute(archive_path).string(), fs::absolute(dest).string() + "/");
}

bool download_file(const Emit& emit, const DownloadRequest& req)
{
    // Both names are later joined to folder paths, so they are checked before any file is created.
    // A refusal here, like a failed open below, returns false without a status event.
    if (!is_plain_relative(req.source_name) || !is_plain_relative(req.target_name))
        return false;
    fs::path archive_path = fs::path(req.target_path) / ("qzp_dependency_download_" + req.target_name + ".zip");
    UniqueFd file(::open(archive_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0)
        return false;
    auto status = [&](const char* text) { emit("download-status", Json { { "status", text }, { "id", req.id } }); };

    auto protocols = allowed_protocols(req.url);
    if (!protocols) {
        status("failed");
        return false;
    }
    http::Request request;
    request.url = req.url;
    request.timeout = download_timeout;
    request.protocols = *protocols;
    // Stricter than the first request: even a download started over http on loopback may be
    // redirected only to https.
    request.redirect_protocols = "https";

    // Declared before progress so that it is destroyed after it; the thread uses this object until
    // it has been joined.
    ProgressShared shared;
    std::unique_ptr<ProgressTask> progress;
    request.on_response = [&](long code, std::optional<std::uint64_t> length) {
        if (!http::is_success(code))
            return false;
        status("in-progress");
        // Created only for a success status, so a non-null progress later also shows that a body
        // was accepted.
        progress = std::make_unique<ProgressTask>(emit, req.id, length.value_or(0), shared);
        return true;
    };
    request.on_data = [&](std::string_view piece) {
        if (!write_all(file.get(), piece))
            return false;
        // Counted after the write succeeds, so the percentage reflects bytes handed to the file.
        shared.received += piece.size();
        return true;
    };
    auto answer = http::perform(request);
    // Joins the thread before a final status is emitted, so no percentage can arrive after
    // "completed" or "failed".
    if (progress)
        progress->stop();
    bool received = answer && !answer->stopped && progress;
    // close comes first in the condition so that it runs whatever the transfer's result, and a
    // late write error fails the download before the archive is opened for reading.
    if (!file.close() || !received) {
        status("failed");
        return false;
    }
    // Reports the end of the transfer, not of the installation; the outcome of install is visible
    // only in the return value.
    status("completed");
    return install(req, archive_path).has_value();
}

} // namespace kestrion::download
