// fs.*: whole-file reads and writes, directories, rename and copy, inside the fs scope.
#include "services/fs_scope.hpp"
#include "services/register.hpp"
#include "services/service_util.hpp"

#include "support/atomic_file.hpp"
#include "support/crypto.hpp"
#include "support/utf8.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

    Result<fs::path> path_arg(const Json& args, std::string_view key = "path")
    {
        auto raw = arg_text(args, key);
        if (!raw)
            return make_error(raw.error());
        return scoped_path(*raw);
    }

    ServiceError scope_failure(const ScopeFailure& f, std::string_view what)
    {
        return f.err ? os_failure(what, f.err) : ServiceError(f.refusal);
    }

    // Opens the file a path argument leads to, through the scope.
    ServiceResult<UniqueFd> open_arg(const Json& args, std::string_view key, int flags, std::string& shown,
        mode_t mode = 0666, const ScopePlaces* places = nullptr)
    {
        auto raw = arg_text(args, key);
        if (!raw)
            return make_error(raw.error());
        fs::path entry;
        auto fd = open_scoped(*raw, flags, mode, &entry, places);
        if (fd) {
            shown = entry.string();
            return std::move(*fd);
        }
        // The path's own refusal first, as before the open; the checks run again only on failure.
        auto p = scoped_path(*raw);
        if (!p)
            return make_error(p.error());
        shown = p->string();
        return make_failure(scope_failure(fd.error(), fmt::format("failed to open file at path {}", shown)));
    }

    ServiceResult<ScopedEntry> entry_arg(const Json& args, std::string_view key, std::string_view what)
    {
        auto raw = arg_text(args, key);
        if (!raw)
            return make_error(raw.error());
        auto e = scoped_entry(*raw);
        if (!e) {
            auto p = scoped_path(*raw);
            return make_failure(scope_failure(e.error(), fmt::format("{} {}", what, p ? p->string() : *raw)));
        }
        return std::move(*e);
    }

    ServiceResult<std::string> read_whole(int fd, const std::string& shown)
    {
        struct stat st { };
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            return make_failure(os_failure(fmt::format("failed to read file at path {}", shown), EISDIR));
        std::string out;
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return make_failure(os_failure(fmt::format("failed to read file at path {}", shown), errno));
            if (n == 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    ServiceResult<std::string> read_arg_file(const Json& args, std::string& shown, const ScopePlaces* places = nullptr)
    {
        auto fd = open_arg(args, "path", O_RDONLY, shown, 0666, places);
        if (!fd)
            return make_failure(fd.error());
        return read_whole(fd->get(), shown);
    }

    ServiceResult<std::string> read_arg_text(const Json& args, const ScopePlaces* places = nullptr)
    {
        std::string shown;
        auto text = read_arg_file(args, shown, places);
        if (text && !utf8::is_valid(*text))
            return make_error(fmt::format("failed to read file at path {}: stream did not contain valid UTF-8", shown));
        return text;
    }

    // The "from" and "to" paths of a rename or copy.
    Result<std::pair<fs::path, fs::path>> from_to_args(const Json& args)
    {
        auto from = path_arg(args, "from");
        if (!from)
            return make_error(from.error());
        auto to = path_arg(args, "to");
        if (!to)
            return make_error(to.error());
        return std::pair { std::move(*from), std::move(*to) };
    }

    // Removes a folder and all below it through descriptors, never following a link: a link in
    // the tree is removed, not entered. Returns 0 or the first error number.
    int remove_tree_at(int parent, const std::string& name)
    {
        int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            int err = errno;
            ::close(fd);
            return err;
        }
        int err = 0;
        // Entries removed while listing may hide others from the listing, so list until a pass
        // finds nothing left.
        for (bool removed = true; removed && !err;) {
            removed = false;
            ::rewinddir(d);
            while (auto* ent = ::readdir(d)) {
                std::string child = ent->d_name;
                if (child == "." || child == "..")
                    continue;
                int e = ::unlinkat(fd, child.c_str(), 0) == 0 ? 0 : errno;
                if (e == EISDIR)
                    e = remove_tree_at(fd, child);
                if (e == ENOENT)
                    continue;
                if (e) {
                    err = e;
                    break;
                }
                removed = true;
            }
        }
        ::closedir(d);
        if (err)
            return err;
        return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    }

    ServiceResult<void> write_all(int fd, std::string_view data, const std::string& shown)
    {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return make_failure(os_failure(fmt::format("failed to write file at path {}", shown), errno));
            done += static_cast<size_t>(n);
        }
        return {};
    }

    Result<std::string> data_arg(const Json& args)
    {
        auto data = arg_text(args, "data");
        if (!data)
            return make_error(data.error());
        auto bytes = crypto::base64_decode(*data);
        if (!bytes)
            return make_error("invalid argument `data`: expected Base64 text");
        return std::string(bytes->begin(), bytes->end());
    }

    Result<std::string> text_arg(const Json& args) { return arg_text(args, "contents"); }

    // Whole-file writes replace the file through a temporary one, so that a reader, a second
    // writer or a kill part way through never sees a mixture. They write in place only where a
    // replacement would change what the name stands for: a file with other hard links (those
    // would keep the old content) or something other than a file (a device, a pipe). A file this
    // process may not write is not replaced either: the open in place refuses it, as it always did.
    // No link left (another writer replaced the file between the lookup and the stat) is a file
    // to replace too: written in place, the newer file would be cut under its readers.
    bool replaces(const ScopedTarget& t)
    {
        if (!t.existing)
            return true;
        auto mode = t.existing->st_mode;
        if (!S_ISREG(mode))
            return S_ISDIR(mode) || S_ISLNK(mode);
        return t.existing->st_nlink <= 1 && ::faccessat(t.dir.get(), t.name.c_str(), W_OK, AT_EACCESS) == 0;
    }

    // A folder this process may not write to can still hold a file it may: that file is written
    // in place, as it always was.
    bool may_write_in_place(const ScopedTarget& t, const atomic_file::Failure& f)
    {
        return t.existing && S_ISREG(t.existing->st_mode) && f.step != atomic_file::Step::Write
            && (f.err == EACCES || f.err == EPERM);
    }

    // The target of a path argument, with the path as shown in messages.
    ServiceResult<ScopedTarget> target_arg(
        const Json& args, std::string_view key, std::string& shown, const ScopePlaces* places = nullptr)
    {
        auto raw = arg_text(args, key);
        if (!raw)
            return make_error(raw.error());
        auto target = scoped_target(*raw, places);
        if (target) {
            shown = target->entry.string();
            return std::move(*target);
        }
        // The path's own refusal first, as before the open.
        auto p = scoped_path(*raw);
        if (!p)
            return make_error(p.error());
        shown = p->string();
        return make_failure(scope_failure(target.error(), fmt::format("failed to open file at path {}", shown)));
    }

    ServiceError replace_failure(const atomic_file::Failure& f, const std::string& shown)
    {
        auto what
            = f.step == atomic_file::Step::Create ? "failed to open file at path" : "failed to write file at path";
        return os_failure(fmt::format("{} {}", what, shown), f.err);
    }

    ServiceResult<Json> write_in_place(const Json& args, std::string_view data, const ScopePlaces* places)
    {
        std::string shown;
        auto fd = open_arg(args, "path", O_WRONLY | O_CREAT, shown, 0666, places);
        if (!fd)
            return make_failure(fd.error());
        // Room for the whole new content is taken before the old is touched, so a full disk fails
        // the write with the file as it was rather than cut short. The file is written over and
        // cut to length afterwards (only now that it is known not to be a credential file).
        auto failed
            = [&] { return make_failure(os_failure(fmt::format("failed to write file at path {}", shown), errno)); };
        if (!data.empty() && ::fallocate(fd->get(), 0, 0, static_cast<off_t>(data.size())) != 0 && errno != EOPNOTSUPP
            && errno != ENOSYS)
            return failed();
        if (auto r = write_all(fd->get(), data, shown); !r)
            return make_failure(r.error());
        if (::ftruncate(fd->get(), static_cast<off_t>(data.size())) != 0)
            return failed();
        return Json(nullptr);
    }

    ServiceResult<Json> write_arg_file(
        const Json& args, Result<std::string> (*content)(const Json&), const ScopePlaces* places = nullptr)
    {
        if (auto p = path_arg(args); !p)
            return make_error(p.error());
        auto data = content(args);
        if (!data)
            return make_error(data.error());
        if (arg_flag(args, "append")) {
            std::string shown;
            auto fd = open_arg(args, "path", O_WRONLY | O_CREAT | O_APPEND, shown, 0666, places);
            if (!fd)
                return make_failure(fd.error());
            auto r = write_all(fd->get(), *data, shown);
            return r ? ServiceResult<Json>(Json(nullptr)) : make_failure(r.error());
        }
        std::string shown;
        auto target = target_arg(args, "path", shown, places);
        if (!target)
            return make_failure(target.error());
        if (!replaces(*target))
            return write_in_place(args, *data, places);
        auto r = atomic_file::replace_at(target->dir.get(), target->name, *data);
        if (!r && may_write_in_place(*target, r.error()))
            return write_in_place(args, *data, places);
        if (!r)
            return make_failure(replace_failure(r.error(), shown));
        return Json(nullptr);
    }

    // Copies from the start of `in` to `out`; answers 0 or an error number.
    int copy_content(int in, int out)
    {
        char buf[65536];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(in, buf, sizeof buf, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            if (int e = atomic_file::write_all(out, std::string_view(buf, static_cast<size_t>(n))))
                return e;
            at += n;
        }
    }

    Json read_dir(const fs::path& dir, bool recursive, std::error_code& ec)
    {
        Json out = Json::array();
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            bool is_link = it->is_symlink(sec);
            bool is_dir = it->is_directory(sec);
            Json entry { { "name", it->path().filename().string() }, { "path", it->path().string() },
                { "isDir", is_dir }, { "isFile", it->is_regular_file(sec) }, { "isSymlink", is_link } };
            // Linked folders are listed, not entered: a link may point back up the tree.
            if (recursive && is_dir && !is_link) {
                std::error_code cec;
                entry["children"] = read_dir(it->path(), true, cec);
            }
            out.push_back(std::move(entry));
        }
        return out;
    }

    ServiceResult<Json> done() { return Json(nullptr); }

} // namespace

void register_fs_services(ServiceTable& table, AppContext&)
{
    table.add("fs.exists", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        struct stat st { };
        return Json(::stat(p->c_str(), &st) == 0);
    }));

    table.add("fs.readTextFile", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto text = read_arg_text(args);
        if (!text)
            return make_failure(text.error());
        return Json(std::move(*text));
    }));

    // Many text files in one call, each answered on its own: one round trip instead of one per file.
    table.add("fs.readTextFiles", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto it = args.find("paths");
        if (it == args.end() || !it->is_array())
            return make_error("invalid argument `paths`: expected a list of texts");
        auto places = scope_places();
        Json out = Json::array();
        for (const auto& path : *it) {
            if (!path.is_string()) {
                out.push_back(Json { { "ok", false }, { "error", "invalid path: expected a text" } });
                continue;
            }
            auto text = read_arg_text(Json { { "path", path } }, &places);
            out.push_back(text ? Json { { "ok", true }, { "value", std::move(*text) } } : failure_entry(text.error()));
        }
        return out;
    }));

    table.add("fs.readFile", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        std::string shown;
        auto bytes = read_arg_file(args, shown);
        if (!bytes)
            return make_failure(bytes.error());
        return Json(crypto::base64_encode(std::string_view(*bytes)));
    }));

    // Both writers: the same path check and write, the content as text or as Base64 bytes.
    auto writer = [](Result<std::string> (*content)(const Json&)) {
        return async_service([content](const Json& args, const CallContext&) { return write_arg_file(args, content); });
    };
    table.add("fs.writeTextFile", writer(text_arg));
    table.add("fs.writeFile", writer(data_arg));
    // Many text files in one call, written one after another, each answered on its own.
    table.add("fs.writeTextFiles", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto it = args.find("files");
        if (it == args.end() || !it->is_array())
            return make_error("invalid argument `files`: expected a list of {path, contents}");
        auto places = scope_places();
        Json out = Json::array();
        for (const auto& file : *it) {
            auto r = file.is_object() ? write_arg_file(file, text_arg, &places)
                                      : ServiceResult<Json>(make_error("invalid file: expected {path, contents}"));
            out.push_back(r ? Json { { "ok", true } } : failure_entry(r.error()));
        }
        return out;
    }));

    table.add("fs.mkdir", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        auto what = fmt::format("failed to create directory at path {}", p->string());
        if (arg_flag(args, "recursive")) {
            auto made = make_dirs_scoped(*arg_text(args, "path"));
            return made ? done() : make_failure(scope_failure(made.error(), what));
        }
        auto e = entry_arg(args, "path", "failed to create directory at path");
        if (!e)
            return make_failure(e.error());
        if (::mkdirat(e->dir.get(), e->name.c_str(), 0777) != 0)
            return make_failure(os_failure(what, errno));
        return done();
    }));

    table.add("fs.readDir", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        std::error_code ec;
        auto entries = read_dir(*p, arg_flag(args, "recursive"), ec);
        if (ec)
            return make_failure(
                os_failure(fmt::format("failed to read directory at path {}", p->string()), ec.value()));
        return entries;
    }));

    table.add("fs.removeFile", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto e = entry_arg(args, "path", "failed to remove file at path");
        if (!e)
            return make_failure(e.error());
        if (::unlinkat(e->dir.get(), e->name.c_str(), 0) != 0)
            return make_failure(os_failure(fmt::format("failed to remove file at path {}", e->path.string()), errno));
        return done();
    }));

    table.add("fs.removeDir", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        if (auto held = check_not_holding_protected(*p); !held)
            return make_error(held.error());
        auto what = fmt::format("failed to remove directory at path {}", p->string());
        auto e = entry_arg(args, "path", "failed to remove directory at path");
        if (!e)
            return make_failure(e.error());
        if (auto held = check_entry_not_holding_protected(*e); !held)
            return make_error(held.error().refusal);
        struct stat st { };
        if (::fstatat(e->dir.get(), e->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return make_failure(os_failure(what, errno));
        if (!S_ISDIR(st.st_mode))
            return make_failure(os_failure(what, ENOTDIR));
        int err = arg_flag(args, "recursive")
            ? remove_tree_at(e->dir.get(), e->name)
            : (::unlinkat(e->dir.get(), e->name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno);
        return err ? make_failure(os_failure(what, err)) : done();
    }));

    table.add("fs.rename", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto paths = from_to_args(args);
        if (!paths)
            return make_error(paths.error());
        auto& [from, to] = *paths;
        auto what = fmt::format("failed to rename {} to {}", from.string(), to.string());
        if (auto held = check_not_holding_protected(from); !held)
            return make_error(held.error());
        auto src = scoped_entry(*arg_text(args, "from"));
        if (!src)
            return make_failure(scope_failure(src.error(), what));
        if (auto held = check_entry_not_holding_protected(*src); !held)
            return make_error(held.error().refusal);
        auto dst = scoped_entry(*arg_text(args, "to"));
        if (!dst)
            return make_failure(scope_failure(dst.error(), what));
        if (::renameat(src->dir.get(), src->name.c_str(), dst->dir.get(), dst->name.c_str()) != 0)
            return make_failure(os_failure(what, errno));
        return done();
    }));

    table.add("fs.copyFile", async_service([](const Json& args, const CallContext&) -> ServiceResult<Json> {
        auto paths = from_to_args(args);
        if (!paths)
            return make_error(paths.error());
        auto& [from, to] = *paths;
        auto what = fmt::format("failed to copy {} to {}", from.string(), to.string());
        auto in = open_scoped(*arg_text(args, "from"), O_RDONLY);
        if (!in)
            return make_failure(scope_failure(in.error(), what));
        struct stat st { };
        if (::fstat(in->get(), &st) != 0)
            return make_failure(os_failure(what, errno));
        if (!S_ISREG(st.st_mode))
            return make_failure(os_failure(what, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
        auto target = scoped_target(*arg_text(args, "to"));
        if (!target)
            return make_failure(scope_failure(target.error(), what));
        // Replacing the target would leave the source as it is, but a copy onto itself is refused
        // as it always was.
        if (target->existing && target->existing->st_dev == st.st_dev && target->existing->st_ino == st.st_ino)
            return make_failure(os_failure(what, EEXIST));
        if (replaces(*target)) {
            atomic_file::Options options;
            options.create_mode = st.st_mode & 0777;
            options.mode = st.st_mode & 07777;
            auto r = atomic_file::replace_at(
                target->dir.get(), target->name, [&](int fd) { return copy_content(in->get(), fd); }, options);
            if (r)
                return done();
            if (!may_write_in_place(*target, r.error()))
                return make_failure(r.error().step == atomic_file::Step::Write ? replace_failure(r.error(), to.string())
                                                                               : os_failure(what, r.error().err));
        }
        auto out = open_scoped(*arg_text(args, "to"), O_WRONLY | O_CREAT, st.st_mode & 0777);
        if (!out)
            return make_failure(scope_failure(out.error(), what));
        struct stat ost { };
        // Truncating the target would empty the source when both are the same file.
        if (::fstat(out->get(), &ost) != 0)
            return make_failure(os_failure(what, errno));
        if (ost.st_dev == st.st_dev && ost.st_ino == st.st_ino)
            return make_failure(os_failure(what, EEXIST));
        if (::ftruncate(out->get(), 0) != 0)
            return make_failure(os_failure(what, errno));
        if (int e = copy_content(in->get(), out->get()))
            return make_failure(os_failure(fmt::format("failed to write file at path {}", to.string()), e));
        if (::fchmod(out->get(), st.st_mode & 07777) != 0)
            return make_failure(os_failure(what, errno));
        return done();
    }));
}

} // namespace kestrion::services
