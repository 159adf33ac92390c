#pragma once

// The file-system scope of the interface: every path is allowed except the files that hold
// credentials (the token file and the git credential files). Paths are judged after every
// link on the way is followed, a dangling last one included, so that links, "..", and hard
// links cannot reach them; operations then act on the checked folder through its descriptor
// and never follow a link at the last step, so a link swapped in after the check is not
// followed either.
#include "support/expected.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace kestrion::services {

// A file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept
        : m_fd(std::exchange(o.m_fd, -1))
    {
    }
    UniqueFd& operator=(UniqueFd&& o) noexcept
    {
        if (this != &o) {
            reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Why a scoped operation failed: the scope's refusal text (err 0) or a system error number.
struct ScopeFailure {
    std::string refusal;
    int err = 0;
};
template<typename T> using ScopeResult = std::expected<T, ScopeFailure>;

// An absolute path from outside, with its folder canonicalised and its last component kept
// (so that an operation on a link acts on the link), or the refusal text. Both that form and
// the fully resolved one are checked.
Result<std::filesystem::path> scoped_path(std::string_view raw);

// The path with every link followed, a dangling last one included; missing components are
// kept as written. Fails with ELOOP on a link cycle.
std::expected<std::filesystem::path, int> resolve_links(const std::filesystem::path& absolute);

// Where the credential files are. Working it out takes many system calls, so a run of opens
// (a batch of reads or writes) works it out once and passes it to each.
struct ScopePlaces {
    std::filesystem::path token_file;
    std::filesystem::path data_dir;
};
ScopePlaces scope_places();

// Opens the file a path leads to for its content (read, write, append, copy). flags must not
// hold O_TRUNC: truncate after the open, once the file is known not to be a protected one.
// entry_out, when given, receives the path as scoped_path gives it; places, when given, are
// those of scope_places() of this run of opens.
ScopeResult<UniqueFd> open_scoped(std::string_view raw, int flags, mode_t mode = 0666,
    std::filesystem::path* entry_out = nullptr, const ScopePlaces* places = nullptr);

// The entry a whole-file write replaces: the path's last link followed, checked as open_scoped
// checks it, with its resolved folder held open and its name there. existing holds what is there
// now (not followed), when anything is.
struct ScopedTarget {
    UniqueFd dir;
    std::string name;
    std::filesystem::path entry;
    std::optional<struct stat> existing;
};
ScopeResult<ScopedTarget> scoped_target(std::string_view raw, const ScopePlaces* places = nullptr);

// An entry acted on itself (remove, rename, create folder): its checked folder, held open,
// and its name there.
struct ScopedEntry {
    UniqueFd dir;
    std::string name;
    std::filesystem::path path;
};
ScopeResult<ScopedEntry> scoped_entry(std::string_view raw);

// Creates a folder and its missing parents, one component at a time below checked folders.
ScopeResult<void> make_dirs_scoped(std::string_view raw);

// Refuses an entry that is a folder holding a protected file (removing or renaming it would
// expose or destroy the credentials).
ScopeResult<void> check_entry_not_holding_protected(const ScopedEntry& entry);

// Refuses a directory that holds a protected file, by path.
Result<void> check_not_holding_protected(const std::filesystem::path& canonical_dir);

} // namespace kestrion::services
