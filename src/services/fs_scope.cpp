/*
 * Turns raw path text into checked paths or open descriptors and refuses those that reach a
 * credential file. A path is first judged by name in check_path, both as given and with its links
 * followed. The functions that hand out or walk descriptors then judge again by device and inode
 * on the folder they hold open, because names on disk can change after the first check. A failure
 * carries either a refusal text with code 0 or an empty text with an errno. The protected places
 * are worked out anew for a call unless the caller passes them in.
 */
#include "services/fs_scope.hpp"

#include "support/dirs.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrion::services {

namespace fs = std::filesystem;

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace {

    constexpr std::string_view kTokenFile = ".qzp-settings.dat";
    // Links followed on one path before it counts as a loop (the kernel's own limit).
    constexpr int kMaxLinkHops = 40;

    bool is_git_credential_name(const std::string& name)
    {
        // The suffix is 16 characters long, so the size test asks for at least one character in
        // front: a__gitconfig.json counts, the bare suffix does not.
        return name == "gitconfig.json" || (name.size() > 16 && name.ends_with("__gitconfig.json"));
    }

    fs::path canonical_dir(const std::string& dir)
    {
        std::error_code ec;
        auto p = fs::weakly_canonical(dir, ec);
        return ec ? fs::path(dir).lexically_normal() : p;
    }

    using Protected = ScopePlaces;

    Protected protected_places()
    {
        Protected p;
        if (auto cache = dirs::app_cache_dir())
            p.token_file = canonical_dir(*cache) / kTokenFile;
        p.data_dir = canonical_dir(dirs::app_data_dir());
        return p;
    }

    bool names_protected(const fs::path& canonical, const Protected& p)
    {
        if (!p.token_file.empty() && canonical == p.token_file)
            return true;
        // Only files directly in data_dir count; the same name in a folder further down does not.
        return canonical.parent_path() == p.data_dir && is_git_credential_name(canonical.filename().string());
    }

    // Every protected file that exists now.
    std::vector<fs::path> existing_protected(const Protected& p)
    {
        std::vector<fs::path> out;
        std::error_code ec;
        if (!p.token_file.empty() && fs::exists(p.token_file, ec))
            out.push_back(p.token_file);
        for (fs::directory_iterator it(p.data_dir, ec), end; !ec && it != end; it.increment(ec))
            if (is_git_credential_name(it->path().filename().string()))
                out.push_back(it->path());
        return out;
    }

    bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

    bool same_file_as(const struct stat& a, const fs::path& b)
    {
        struct stat sb { };
        return ::stat(b.c_str(), &sb) == 0 && same_file(a, sb);
    }

    bool same_inode(const fs::path& a, const fs::path& b)
    {
        struct stat sa { };
        return ::stat(a.c_str(), &sa) == 0 && same_file_as(sa, b);
    }

    bool is_within(const fs::path& inner, const fs::path& outer)
    {
        // Compared component by component: /a/b/c lies in /a/b, /a/bc does not, and a folder lies
        // within itself. outer must not end in a separator, which would add an empty component.
        auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        return o == outer.end();
    }

    ScopeFailure refusal(std::string_view raw)
    {
        return { fmt::format(
                     "forbidden path: {} (credential files are not reachable through the file system service)", raw),
            0 };
    }

    ScopeFailure holding_refusal(std::string_view raw)
    {
        return { fmt::format("forbidden path: {} (it holds credential files, which are not reachable through the file "
                             "system service)",
                     raw),
            0 };
    }

    // The name in the folder held by dir is protected: judged by the folder's identity, so it
    // holds however the folder was reached.
    bool protected_at(int dir, const std::string& name, const Protected& places)
    {
        struct stat ds { };
        // A folder that cannot be examined counts as protected.
        if (::fstat(dir, &ds) != 0)
            return true;
        if (is_git_credential_name(name) && same_file_as(ds, places.data_dir))
            return true;
        return !places.token_file.empty() && name == kTokenFile && same_file_as(ds, places.token_file.parent_path());
    }

    // The opened object is a protected file (a hard link or any other way in).
    bool is_protected_file(const struct stat& st, const Protected& places)
    {
        if (!S_ISREG(st.st_mode))
            return false;
        for (auto& f : existing_protected(places))
            if (same_file_as(st, f))
                return true;
        return false;
    }

    // The opened folder is a protected file's folder or one above it.
    bool holds_protected(const struct stat& st, const Protected& places)
    {
        if (!S_ISDIR(st.st_mode))
            return false;
        // Climbs from the file's folder to the root: for /d/e/gitconfig.json that is /d/e, /d and
        // /. The root is compared before the break, and the break is needed because the parent of
        // the root is the root again.
        for (auto& f : existing_protected(places))
            for (fs::path up = f.parent_path();; up = up.parent_path()) {
                if (same_file_as(st, up))
                    return true;
                if (up == up.root_path())
                    break;
            }
        return false;
    }

    // O_PATH gives a handle that serves as the base of openat and similar calls without read
    // permission on the folder.
    int open_dir(const fs::path& dir) { return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

} // namespace

std::expected<fs::path, int> resolve_links(const fs::path& absolute)
{
    std::vector<std::string> todo; // components still to walk, the next one last
    auto push = [&](const fs::path& p) {
        std::vector<std::string> parts;
        for (auto& c : p.relative_path())
            parts.push_back(c.string());
        // Pushed in reverse, so that for a/b the a is popped first. A link's target lands on top
        // of what is left and is walked before it.
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(absolute);
    fs::path done = "/";
    int hops = 0;
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            // Applied after links were followed, so .. leaves the folder a link led to and not the
            // one that holds the link. At the root it stays at the root.
            done = done.parent_path();
            continue;
        }
        fs::path next = done / name;
        struct stat st { };
        // A name that does not exist fails lstat and is kept as it stands, so the result can name
        // a file still to be created.
        if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++hops > kMaxLinkHops)
                return std::unexpected(ELOOP);
            std::error_code ec;
            fs::path target = fs::read_symlink(next, ec);
            if (ec)
                return std::unexpected(ec.value());
            // A relative target goes on from done, which is still the link's folder: if /a/l
            // points to ../b and c is left to walk, done goes from /a to /, /b and /b/c.
            if (target.is_absolute())
                done = "/";
            push(target);
            continue;
        }
        done = std::move(next);
    }
    return done;
}

namespace {

    // entry keeps a link in the last place unresolved, for operations on the link itself; resolved
    // follows the whole chain or holds the errno that stopped it.
    struct Checked {
        fs::path entry;
        std::expected<fs::path, int> resolved;
    };

    // The checks of scoped_path against places computed once by the caller.
    Result<Checked> check_path(std::string_view raw, const Protected& places)
    {
        // A null character would end the path early in the system calls, which would then see
        // another path than the one judged.
        if (raw.empty() || raw.find('\0') != std::string_view::npos)
            return make_error(fmt::format("invalid path: {}", raw));
        fs::path p { std::string(raw) };
        if (!p.is_absolute())
            return make_error(fmt::format("path must be absolute: {}", raw));
        p = p.lexically_normal();
        // A trailing separator leaves an empty last component; drop it so comparisons hold.
        if (!p.has_filename() && p != p.root_path())
            p = p.parent_path();
        fs::path entry = p == p.root_path() ? p : canonical_dir(p.parent_path().string()) / p.filename();
        // The whole chain, so that a link to a credential file that does not exist yet is judged
        // by the file a write through it would create.
        auto resolved = resolve_links(entry);
        // A failed resolution is no error here: it is kept in Checked, since scoped_path needs
        // only the entry and other callers report it themselves.
        bool refused = names_protected(entry, places) || (resolved && names_protected(*resolved, places));
        if (!refused && resolved) {
            struct stat st { };
            // A hard link has a name of its own and nothing to follow, so it shows only by its
            // inode. With a link count of 1 there is no second name, and the listing is skipped.
            if (::stat(resolved->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
                for (auto& f : existing_protected(places))
                    refused = refused || same_inode(*resolved, f);
        }
        if (refused)
            return make_error(refusal(raw).refusal);
        return Checked { std::move(entry), std::move(resolved) };
    }

} // namespace

Result<fs::path> scoped_path(std::string_view raw)
{
    auto checked = check_path(raw, protected_places());
    if (!checked)
        return make_error(checked.error());
    return std::move(checked->entry);
}

ScopePlaces scope_places() { return protected_places(); }

ScopeResult<UniqueFd> open_scoped(
    std::string_view raw, int flags, mode_t mode, fs::path* entry_out, const ScopePlaces* given)
{
    // The places and the resolved chain are worked out once per open: each is many system calls.
    auto places = given ? *given : protected_places();
    auto checked = check_path(raw, places);
    if (!checked)
        return std::unexpected(ScopeFailure { checked.error(), 0 });
    auto& resolved = checked->resolved;
    if (!resolved)
        return std::unexpected(ScopeFailure { {}, resolved.error() });
    if (entry_out)
        *entry_out = checked->entry;
    // The root has no file name, so it is opened as . inside itself.
    std::string name = resolved->has_filename() ? resolved->filename().string() : ".";
    UniqueFd dir(open_dir(resolved->parent_path()));
    if (dir.get() < 0)
        return std::unexpected(ScopeFailure { {}, errno });
    if (protected_at(dir.get(), name, places))
        return std::unexpected(refusal(raw));
    // Never follow a link here: one found now was swapped in after the path was resolved.
    UniqueFd fd(::openat(dir.get(), name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0)
        return std::unexpected(ScopeFailure { {}, errno });
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(ScopeFailure { {}, errno });
    // O_TRUNC was taken out of the flags because the opened object is judged only here; truncating
    // during the open would have emptied a protected file first. A caller that wants an empty file
    // has to truncate the returned descriptor.
    if (is_protected_file(st, places))
        return std::unexpected(refusal(raw));
    return fd;
}

ScopeResult<ScopedTarget> scoped_target(std::string_view raw, const ScopePlaces* given)
{
    auto places = given ? *given : protected_places();
    auto checked = check_path(raw, places);
    if (!checked)
        return std::unexpected(ScopeFailure { checked.error(), 0 });
    auto& resolved = checked->resolved;
    if (!resolved)
        return std::unexpected(ScopeFailure { {}, resolved.error() });
    ScopedTarget out;
    out.entry = checked->entry;
    out.name = resolved->has_filename() ? resolved->filename().string() : ".";
    out.dir = UniqueFd(open_dir(resolved->parent_path()));
    if (out.dir.get() < 0)
        return std::unexpected(ScopeFailure { {}, errno });
    if (protected_at(out.dir.get(), out.name, places))
        return std::unexpected(refusal(raw));
    struct stat st { };
    // Looked at without being opened. ENOENT is a normal outcome: existing stays unset, and the
    // name can still be created in dir.
    if (::fstatat(out.dir.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (is_protected_file(st, places))
            return std::unexpected(refusal(raw));
        out.existing = st;
    } else if (errno != ENOENT)
        return std::unexpected(ScopeFailure { {}, errno });
    return out;
}

ScopeResult<ScopedEntry> scoped_entry(std::string_view raw)
{
    auto entry = scoped_path(raw);
    if (!entry)
        return std::unexpected(ScopeFailure { entry.error(), 0 });
    ScopedEntry out;
    out.path = *entry;
    out.name = entry->has_filename() ? entry->filename().string() : ".";
    out.dir = UniqueFd(open_dir(entry->parent_path()));
    if (out.dir.get() < 0)
        return std::unexpected(ScopeFailure { {}, errno });
    if (protected_at(out.dir.get(), out.name, protected_places()))
        return std::unexpected(refusal(raw));
    return out;
}

ScopeResult<void> make_dirs_scoped(std::string_view raw)
{
    auto entry = scoped_path(raw);
    if (!entry)
        return std::unexpected(ScopeFailure { entry.error(), 0 });
    // Links are resolved first so that the walk can use O_NOFOLLOW: a link met there was put in
    // place since, and opening it fails.
    auto resolved = resolve_links(*entry);
    if (!resolved)
        return std::unexpected(ScopeFailure { {}, resolved.error() });
    auto places = protected_places();
    UniqueFd cur(open_dir("/"));
    for (auto& part : resolved->relative_path()) {
        auto name = part.string();
        if (name.empty())
            continue;
        if (protected_at(cur.get(), name, places))
            return std::unexpected(refusal(raw));
        auto step = [&] { return ::openat(cur.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
        int next = step();
        if (next < 0 && errno == ENOENT) {
            // EEXIST means that the folder was made by someone else between the two calls; the
            // second step then opens it like one made here.
            if (::mkdirat(cur.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(ScopeFailure { {}, errno });
            next = step();
        }
        if (next < 0)
            return std::unexpected(ScopeFailure { {}, errno });
        cur = UniqueFd(next);
    }
    return {};
}

ScopeResult<void> check_entry_not_holding_protected(const ScopedEntry& entry)
{
    // A link in the last place is not followed. It is no folder by its mode and passes, since
    // moving or deleting it leaves its target where it is.
    struct stat st { };
    if (::fstatat(entry.dir.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {}; // nothing there: the operation itself reports that
    if (holds_protected(st, protected_places()))
        return std::unexpected(holding_refusal(entry.path.string()));
    return {};
}

Result<void> check_not_holding_protected(const fs::path& canonical_dir)
{
    // Compares path text, so the argument has to be canonical already. Protected files that do not
    // exist now are not counted.
    for (auto& f : existing_protected(protected_places()))
        if (is_within(f, canonical_dir))
            return make_error(holding_refusal(canonical_dir.string()).refusal);
    return {};
}

} // namespace kestrion::services
