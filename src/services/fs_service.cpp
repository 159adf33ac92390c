// fs.*: whole-file reads and writes, directories, rename and copy, inside the fs scope.
#include "services/fs_scope.hpp"
#include "services/register.hpp"
#include "services/service_util.hpp"

#include "support/crypto.hpp"
#include "support/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

Result<fs::path> path_arg(const Json& args, std::string_view key = "path")
{
    auto raw = arg_text(args, key);
    if (!raw)
        return make_error(raw.error());
    return scoped_path(*raw);
}

Result<std::string> read_whole(const fs::path& p)
{
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return make_error(os_error(fmt::format("failed to open file at path {}", p.string()), errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
        return make_error(os_error(fmt::format("failed to read file at path {}", p.string()), EISDIR));
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return make_error(os_error(fmt::format("failed to read file at path {}", p.string()), errno));
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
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
    return std::pair{std::move(*from), std::move(*to)};
}

Result<void> write_whole(const fs::path& p, std::string_view data, bool append)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    Fd fd(::open(p.c_str(), flags, 0666));
    if (fd.get() < 0)
        return make_error(os_error(fmt::format("failed to open file at path {}", p.string()), errno));
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return make_error(os_error(fmt::format("failed to write file at path {}", p.string()), errno));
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

Json read_dir(const fs::path& dir, bool recursive, std::error_code& ec)
{
    Json out = Json::array();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        bool is_link = it->is_symlink(sec);
        bool is_dir = it->is_directory(sec);
        Json entry{{"name", it->path().filename().string()}, {"path", it->path().string()}, {"isDir", is_dir},
            {"isFile", it->is_regular_file(sec)}, {"isSymlink", is_link}};
        // Linked folders are listed, not entered: a link may point back up the tree.
        if (recursive && is_dir && !is_link) {
            std::error_code cec;
            entry["children"] = read_dir(it->path(), true, cec);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

Result<Json> done() { return Json(nullptr); }

} // namespace

void register_fs_services(ServiceTable& table, AppContext&)
{
    table.add("fs.exists", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        struct stat st{};
        return Json(::stat(p->c_str(), &st) == 0);
    }));

    table.add("fs.readTextFile", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        auto text = read_whole(*p);
        if (!text)
            return make_error(text.error());
        if (!utf8::is_valid(*text))
            return make_error(fmt::format("failed to read file at path {}: stream did not contain valid UTF-8", p->string()));
        return Json(std::move(*text));
    }));

    table.add("fs.readFile", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        auto bytes = read_whole(*p);
        if (!bytes)
            return make_error(bytes.error());
        return Json(crypto::base64_encode(std::string_view(*bytes)));
    }));

    // Both writers: the same path check and write, the content as text or as Base64 bytes.
    auto writer = [](Result<std::string> (*content)(const Json&)) {
        return async_service([content](const Json& args, const CallContext&) -> Result<Json> {
            auto p = path_arg(args);
            if (!p)
                return make_error(p.error());
            auto data = content(args);
            if (!data)
                return make_error(data.error());
            auto r = write_whole(*p, *data, arg_flag(args, "append"));
            return r ? done() : make_error(r.error());
        });
    };
    table.add("fs.writeTextFile", writer([](const Json& args) { return arg_text(args, "contents"); }));
    table.add("fs.writeFile", writer(data_arg));

    table.add("fs.mkdir", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        if (arg_flag(args, "recursive")) {
            std::error_code ec;
            fs::create_directories(*p, ec);
            if (ec)
                return make_error(os_error(fmt::format("failed to create directory at path {}", p->string()), ec.value()));
            return done();
        }
        if (::mkdir(p->c_str(), 0777) != 0)
            return make_error(os_error(fmt::format("failed to create directory at path {}", p->string()), errno));
        return done();
    }));

    table.add("fs.readDir", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        std::error_code ec;
        auto entries = read_dir(*p, arg_flag(args, "recursive"), ec);
        if (ec)
            return make_error(os_error(fmt::format("failed to read directory at path {}", p->string()), ec.value()));
        return entries;
    }));

    table.add("fs.removeFile", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        if (::unlink(p->c_str()) != 0)
            return make_error(os_error(fmt::format("failed to remove file at path {}", p->string()), errno));
        return done();
    }));

    table.add("fs.removeDir", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = path_arg(args);
        if (!p)
            return make_error(p.error());
        if (auto held = check_not_holding_protected(*p); !held)
            return make_error(held.error());
        struct stat st{};
        if (::lstat(p->c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return make_error(os_error(fmt::format("failed to remove directory at path {}", p->string()), ENOTDIR));
        std::error_code ec;
        if (arg_flag(args, "recursive")) {
            if (fs::remove_all(*p, ec) == 0 && !ec)
                ec = std::make_error_code(std::errc::no_such_file_or_directory);
        } else if (::rmdir(p->c_str()) != 0) {
            ec = std::error_code(errno, std::generic_category());
        }
        if (ec)
            return make_error(os_error(fmt::format("failed to remove directory at path {}", p->string()), ec.value()));
        return done();
    }));

    table.add("fs.rename", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto paths = from_to_args(args);
        if (!paths)
            return make_error(paths.error());
        auto& [from, to] = *paths;
        if (auto held = check_not_holding_protected(from); !held)
            return make_error(held.error());
        if (::rename(from.c_str(), to.c_str()) != 0)
            return make_error(os_error(fmt::format("failed to rename {} to {}", from.string(), to.string()), errno));
        return done();
    }));

    table.add("fs.copyFile", async_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto paths = from_to_args(args);
        if (!paths)
            return make_error(paths.error());
        auto& [from, to] = *paths;
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return make_error(os_error(fmt::format("failed to copy {} to {}", from.string(), to.string()), ec.value()));
        return done();
    }));
}

} // namespace kestrion::services
