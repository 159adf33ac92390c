#include "services/fs_scope.hpp"

#include "support/dirs.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <vector>

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTokenFile = ".qzp-settings.dat";

bool is_git_credential_name(const std::string& name)
{
    return name == "gitconfig.json" || (name.size() > 16 && name.ends_with("__gitconfig.json"));
}

fs::path canonical_dir(const std::string& dir)
{
    std::error_code ec;
    auto p = fs::weakly_canonical(dir, ec);
    return ec ? fs::path(dir).lexically_normal() : p;
}

struct Protected {
    fs::path token_file;
    fs::path data_dir;
};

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

bool same_inode(const fs::path& a, const fs::path& b)
{
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_within(const fs::path& inner, const fs::path& outer)
{
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

} // namespace

Result<fs::path> scoped_path(std::string_view raw)
{
    if (raw.empty() || raw.find('\0') != std::string_view::npos)
        return make_error(fmt::format("invalid path: {}", raw));
    fs::path p{std::string(raw)};
    if (!p.is_absolute())
        return make_error(fmt::format("path must be absolute: {}", raw));
    p = p.lexically_normal();
    // A trailing separator leaves an empty last component; drop it so comparisons hold.
    if (!p.has_filename() && p != p.root_path())
        p = p.parent_path();
    fs::path entry = p == p.root_path() ? p : canonical_dir(p.parent_path().string()) / p.filename();
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(entry, ec);
    if (ec)
        resolved = entry;
    auto places = protected_places();
    bool refused = names_protected(entry, places) || names_protected(resolved, places);
    if (!refused) {
        struct stat st{};
        if (::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
            for (auto& f : existing_protected(places))
                refused = refused || same_inode(resolved, f);
    }
    if (refused)
        return make_error(fmt::format(
            "forbidden path: {} (credential files are not reachable through the file system service)", raw));
    return entry;
}

Result<void> check_not_holding_protected(const fs::path& canonical_dir)
{
    for (auto& f : existing_protected(protected_places()))
        if (is_within(f, canonical_dir))
            return make_error(fmt::format(
                "forbidden path: {} (it holds credential files, which are not reachable through the file system service)",
                canonical_dir.string()));
    return {};
}

} // namespace kestrion::services
