/*
 * Creates private folders and replaces files inside them. write_private_file prepares the folder
 * first, then opens it and has the replacement made relative to that descriptor.
 */
#include "support/private_file.hpp"

#include "support/atomic_file.hpp"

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
        // Searching from pos + 1 skips a leading slash, so "/a/b" creates "/a" and then "/a/b".
        pos = dir.find('/', pos + 1);
        auto part = dir.substr(0, pos);
        if (part.empty())
            continue;
        // EEXIST also covers another process creating the folder first. It does not prove a
        // directory is there, hence the stat below.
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
    // A bare file name has no parent path, and ensure_private_dir rejects an empty one.
    auto folder = dir.empty() ? std::string(".") : dir.string();
    if (auto made = ensure_private_dir(folder); !made)
        return made;
    // O_PATH gives a handle that serves only to anchor the replacement, without needing read
    // permission on the folder.
    int dir_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return make_error(system_error(errno));
    atomic_file::Options options;
    options.create_mode = 0600;
    options.mode = 0600;
    // The name is ours to give: a link there is replaced, never written through.
    options.replace_link = true;
    auto written = atomic_file::replace_at(dir_fd, target.filename().string(), bytes, options);
    ::close(dir_fd);
    if (!written)
        return make_error(system_error(written.error().err));
    return {};
}

} // namespace kestrion
