#include "support/private_file.hpp"

#include <filesystem>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion {

namespace {
    std::string system_error(int err) { return std::strerror(err); }
} // namespace

Result<void> ensure_private_dir(const std::string& dir)
{
    if (dir.empty())
        return make_error(system_error(ENOENT));
    std::string::size_type pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        auto part = dir.substr(0, pos);
        if (part.empty())
            continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return make_error(system_error(errno));
    }
    struct stat st { };
    if (::stat(dir.c_str(), &st) != 0)
        return make_error(system_error(errno));
    if (!S_ISDIR(st.st_mode))
        return make_error(system_error(ENOTDIR));
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        (void)::chmod(dir.c_str(), 0700);
    return {};
}

Result<void> write_private_file(const std::string& path, std::string_view bytes)
{
    std::filesystem::path target(path);
    auto dir = target.parent_path();
    if (auto made = ensure_private_dir(dir.empty() ? std::string(".") : dir.string()); !made)
        return made;
    std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return make_error(system_error(errno));
    auto fail = [&](int err) -> Result<void> {
        ::close(fd);
        ::unlink(tmp.c_str());
        return make_error(system_error(err));
    };
    if (::fchmod(fd, 0600) != 0)
        return fail(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return make_error(system_error(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return make_error(system_error(err));
    }
    return {};
}

} // namespace kestrion
