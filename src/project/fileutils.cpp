#include "project/fileutils.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <sys/stat.h>

namespace kestrion::fileutils {

Result<void> set_execute_permissions(const std::string& path)
{
    if (::chmod(path.c_str(), 0755) != 0) {
        int e = errno;
        return make_error(fmt::format("{} (os error {})", std::strerror(e), e));
    }
    return {};
}

} // namespace kestrion::fileutils
