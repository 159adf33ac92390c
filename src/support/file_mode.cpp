/*
 * Makes a file executable through chmod and turns a failure into an error with errno's text and
 * number.
 */
#include "support/file_mode.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <sys/stat.h>

namespace kestrion {

Result<void> set_execute_permissions(const std::string& path)
{
    if (::chmod(path.c_str(), 0755) != 0)
        return make_error(fmt::format("{} (os error {})", std::strerror(errno), errno));
    return {};
}

} // namespace kestrion
