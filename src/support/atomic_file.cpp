/*
 * Replaces a file by writing a temporary one in the same folder and putting it in place under the
 * target's name. A replacement first inspects the target and refuses what the options do not
 * allow, then opens an unnamed or a named temporary, lets the caller fill it, sets owner and mode,
 * syncs it, commits it and syncs the folder. That order matters: the new name must not appear
 * before its content is on disk. Names are resolved against the folder's descriptor, so all steps
 * work in the same folder even if its path changes.
 */
#include "support/atomic_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestrion::atomic_file {

namespace {

    // Suffix, random length and alphabet are shared by temporary_name and is_temporary_name;
    // changing one side alone would make temporaries go unrecognised.
    constexpr std::string_view kSuffix = ".kestrion-tmp";
    constexpr size_t kRandomChars = 12;
    // Room for the dot, the random part and the suffix within a file name's 255 bytes.
    constexpr size_t kMaxStem = 200;

    // Sole owner of a descriptor, with -1 for none. It can be moved but not copied, so a
    // descriptor is closed once.
    class Fd {
    public:
        explicit Fd(int fd = -1)
            : m_fd(fd)
        {
        }
        ~Fd()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        Fd(Fd&& o) noexcept
            : m_fd(std::exchange(o.m_fd, -1))
        {
        }
        Fd& operator=(Fd&& o) noexcept
        {
            // The old descriptor goes to the moved-from object and is closed by its destructor.
            std::swap(m_fd, o.m_fd);
            return *this;
        }
        int get() const { return m_fd; }

    private:
        int m_fd;
    };

    bool is_random_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

    // "notes.txt" becomes ".notes.txt.", 12 random characters and the suffix. The longest result
    // is 1 + 200 + 1 + 12 + 13 = 227 bytes.
    std::string temporary_name(const std::string& name)
    {
        size_t stem = std::min(name.size(), kMaxStem);
        // Never cut a UTF-8 sequence: names are shown and sent as text.
        while (stem > 0 && stem < name.size() && (static_cast<unsigned char>(name[stem]) & 0xC0) == 0x80)
            --stem;
        std::array<unsigned char, kRandomChars> raw {};
        size_t got = 0;
        while (got < raw.size()) {
            ssize_t n = ::getrandom(raw.data() + got, raw.size() - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the exclusive open below still refuses a name in use
            got += static_cast<size_t>(n);
        }
        static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string out = "." + name.substr(0, stem) + ".";
        for (auto b : raw)
            out += kAlphabet[b % 36];
        out += kSuffix;
        return out;
    }

    // The descriptor closes by itself, but a name does not remove itself: whoever gives up on a
    // named temporary has to unlink it.
    struct Temporary {
        Fd fd;
        std::string name; // empty while it has none
    };

    int open_named(int dir, const std::string& name, mode_t mode, Temporary& t)
    {
        for (int tries = 0; tries < 16; ++tries) {
            t.name = temporary_name(name);
            // O_EXCL refuses a name that exists, even as a dangling link, so no other file is ever
            // opened here. Only that collision is tried again with a new name.
            t.fd = Fd(::openat(dir, t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (t.fd.get() >= 0)
                return 0;
            if (errno != EEXIST)
                break;
        }
        int err = errno;
        // Without a file of its own the temporary must not carry a name, or a later cleanup could
        // remove someone else's entry.
        t.name.clear();
        return err;
    }

    // An unnamed file in the folder; EOPNOTSUPP (and the like) where the file system has none.
    int open_unnamed(int dir, mode_t mode, Temporary& t)
    {
        // O_EXCL is left out on purpose: combined with O_TMPFILE it would forbid linking the file
        // into the folder later.
        t.fd = Fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        return t.fd.get() >= 0 ? 0 : errno;
    }

    // EISDIR is what a kernel without O_TMPFILE answers, as it sees a folder opened for writing.
    // Other errors, such as a full disk or missing permission, are real failures and are not
    // retried with a named file.
    bool lacks_unnamed(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

    // Gives the unnamed file a name: through /proc, else directly (which needs a capability).
    int link_unnamed(int fd, int dir, const std::string& at)
    {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        if (::linkat(AT_FDCWD, proc, dir, at.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        int err = errno;
        // A taken name would defeat the second way too, and callers need to tell it apart from
        // being unable to link at all.
        if (err == EEXIST)
            return err;
        if (::linkat(fd, "", dir, at.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        // Unless the name was taken meanwhile, the error of the first attempt is the one reported.
        return errno == EEXIST ? EEXIST : err;
    }

    int copy_fd(int from, int to)
    {
        char buf[65536];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(from, buf, sizeof buf, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            if (int e = write_all(to, std::string_view(buf, static_cast<size_t>(n))))
                return e;
            at += n;
        }
    }

    // Moves the named temporary to the target name; on failure it is removed.
    int commit_named(int dir, const Temporary& t, const std::string& name, bool exclusive)
    {
        int rc = 0;
        if (!exclusive)
            rc = ::renameat(dir, t.name.c_str(), dir, name.c_str());
        else {
            // The kernel checks and renames in one step, so a file created since the check in
            // replace_at is not overwritten.
            rc = ::renameat2(dir, t.name.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
            // Without the flag (some file systems): a link fails just the same on a taken name.
            if (rc != 0 && errno == EINVAL && ::linkat(dir, t.name.c_str(), dir, name.c_str(), 0) == 0) {
                ::unlinkat(dir, t.name.c_str(), 0);
                return 0;
            }
        }
        if (rc == 0)
            return 0;
        // Saved before the cleanup, which may change errno. After a failed link it holds the
        // link's error, so a taken name is still reported as EEXIST.
        int err = errno;
        ::unlinkat(dir, t.name.c_str(), 0);
        return err;
    }

    // finish gives a file its owner and mode and syncs it.
    int commit_unnamed(int dir, Temporary& t, const std::string& name, bool exclusive, mode_t mode, const Fill& finish)
    {
        // A link never replaces an existing name, which is just what exclusive asks for, so the
        // target is linked directly. Otherwise the file is linked under a temporary name and then
        // renamed over the target.
        if (exclusive) {
            int err = link_unnamed(t.fd.get(), dir, name);
            if (err == 0 || err == EEXIST)
                return err;
        } else {
            for (int tries = 0; tries < 16; ++tries) {
                std::string at = temporary_name(name);
                int err = link_unnamed(t.fd.get(), dir, at);
                if (err == EEXIST)
                    continue;
                if (err)
                    break;
                t.name = std::move(at);
                return commit_named(dir, t, name, false);
            }
        }
        // No way to name it here (no /proc, say): its content goes into a named one.
        Temporary named;
        if (int err = open_named(dir, name, mode, named))
            return err;
        int err = copy_fd(t.fd.get(), named.fd.get());
        if (!err)
            err = finish(named.fd.get());
        if (err) {
            ::unlinkat(dir, named.name.c_str(), 0);
            return err;
        }
        return commit_named(dir, named, name, exclusive);
    }

} // namespace

int write_all(int fd, std::string_view bytes)
{
    size_t done = 0;
    // A write may take only part: if 4 of 10 bytes went out, the next call starts at byte 4 with 6
    // left. An interrupted call is repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

bool is_temporary_name(std::string_view name)
{
    constexpr size_t tail = 1 + kRandomChars + kSuffix.size();
    // The tail is 1 + 12 + 13 = 26 bytes. Asking for one more keeps the leading dot distinct from
    // the dot before the random part; an empty stem is still accepted.
    if (name.size() < 1 + tail || name.front() != '.' || !name.ends_with(kSuffix))
        return false;
    auto random = name.substr(name.size() - kSuffix.size() - kRandomChars, kRandomChars);
    return name[name.size() - tail] == '.' && std::all_of(random.begin(), random.end(), is_random_char);
}

void sync_dir(int dir)
{
    // A descriptor opened with O_PATH cannot be synced, so the folder is opened again for reading.
    Fd d(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0)
        (void)::fsync(d.get());
}

Outcome replace_at(int dir, const std::string& name, const Fill& fill, const Options& options)
{
    auto fail = [](Step step, int err) -> Outcome { return std::unexpected(Failure { step, err }); };
    struct stat st { };
    // Looks at the entry itself: a link is seen as a link, not as what it points to.
    bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return fail(Step::Create, errno);
    // Comes before the checks by type, so under exclusive a link or folder also answers EEXIST.
    if (exists && options.exclusive)
        return fail(Step::Create, EEXIST);
    if (exists && S_ISLNK(st.st_mode) && !options.replace_link)
        return fail(Step::Create, ELOOP);
    if (exists && S_ISDIR(st.st_mode))
        return fail(Step::Create, EISDIR);
    // Only a regular file hands on its owner and mode; a replaced link or other special entry does
    // not.
    bool owned = exists && S_ISREG(st.st_mode);
    bool keep = owned && !options.mode;
    // Just the permission bits are used at creation. A requested 04755 starts as 0755 less the
    // umask, and finish sets the full mode once the content is written.
    mode_t create = options.mode ? (*options.mode & 0777) : options.create_mode;

    Temporary t;
    // With unnamed files switched off, the error is preset to one that leads straight to the named
    // variant.
    int err = options.unnamed ? open_unnamed(dir, create, t) : EOPNOTSUPP;
    bool unnamed = err == 0;
    if (err && lacks_unnamed(err))
        err = open_named(dir, name, create, t);
    if (err)
        return fail(Step::Create, err);
    // A failure from here on leaves nothing: the unnamed file goes with its descriptor.
    auto drop = [&](Step step, int e) {
        if (!t.name.empty())
            ::unlinkat(dir, t.name.c_str(), 0);
        return fail(step, e);
    };
    if (int e = fill(t.fd.get()))
        return drop(Step::Write, e);
    auto finish = [&](int fd) -> int {
        if (owned && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
            // The owner first: a change of owner clears the set-id bits the mode below restores.
            if (::fchown(fd, st.st_uid, st.st_gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
        if (options.mode && ::fchmod(fd, *options.mode) != 0)
            return errno;
        // fchmod is not subject to the umask, so the old mode comes back exactly, set-id and
        // sticky bits included.
        if (keep && ::fchmod(fd, st.st_mode & 07777) != 0)
            return errno;
        return ::fsync(fd) == 0 ? 0 : errno;
    };
    if (int e = finish(t.fd.get()))
        return drop(Step::Write, e);
    err = unnamed ? commit_unnamed(dir, t, name, options.exclusive, create, finish)
                  : commit_named(dir, t, name, options.exclusive);
    // Plain fail, not drop: the commit functions have already dealt with their temporary names.
    if (err)
        return fail(Step::Commit, err);
    sync_dir(dir);
    return {};
}

Outcome replace_at(int dir, const std::string& name, std::string_view bytes, const Options& options)
{
    return replace_at(
        dir, name, [bytes](int fd) { return write_all(fd, bytes); }, options);
}

} // namespace kestrion::atomic_file
