/*
 * Turns libgit2 return codes into the error values and JSON replies that the git commands hand
 * back. A failed call is captured as a GitError holding the raw code, the error class and a copy
 * of the message. The reply builders then send that code in one of two numberings, a small
 * positive kind or the raw negative code. Opening a repository also initialises the library, so a
 * command does that before its other libgit2 calls.
 */
#include "git/gitutils_frame.hpp"

#include "support/utf8.hpp"

#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>

namespace kestrion::git {

void ensure_libgit2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        git_libgit2_init();
        // Every object read was hashed again to check its id, which took a third of a history
        // walk. Git itself does not on reads; damaged pack data still fails zlib's own checksum.
        git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    });
}

// libgit2 keeps its last error per thread and later calls may overwrite it, so this has to run
// right after the failing call. The text is copied out for the same reason.
GitError last_error(int code)
{
    const git_error* e = git_error_last();
    if (!e || !e->message)
        return GitError { code, 0, "an unknown git error occurred" };
    return GitError { code, e->klass, utf8::lossy(e->message) };
}

int failure_kind(int code)
{
    // Here -3 becomes 1 and -22 becomes 20; the second range takes -33 to 23 and -36 to 26. Codes
    // outside both, such as -1 or GIT_ITEROVER (-31), give 0.
    if (code <= -3 && code >= -22)
        return -code - 2;
    if (code <= -33 && code >= -36)
        return -code - 10;
    return 0;
}

std::string_view kind_name(int kind)
{
    // Indexed by failure_kind's result. It never yields 21 or 22, so those slots hold the generic
    // name just to keep 23 to 26 in place.
    static constexpr std::array<std::string_view, 27> names { "GenericError", "NotFound", "Exists", "Ambiguous",
        "BufSize", "User", "BareRepo", "UnbornBranch", "Unmerged", "NotFastForward", "InvalidSpec", "Conflict",
        "Locked", "Modified", "Auth", "Certificate", "Applied", "Peel", "Eof", "Invalid", "Uncommitted", "GenericError",
        "GenericError", "HashsumMismatch", "IndexDirty", "ApplyFail", "Owner" };
    if (kind < 0 || kind >= static_cast<int>(names.size()))
        return names[0];
    return names[static_cast<std::size_t>(kind)];
}

std::string_view class_name(int klass)
{
    static constexpr std::array<std::string_view, 35> names { "", "NoMemory", "Os", "Invalid", "Reference", "Zlib",
        "Repository", "Config", "Regex", "Odb", "Index", "Object", "Net", "Tag", "Tree", "Indexer", "Ssl", "Submodule",
        "Thread", "Stash", "Checkout", "FetchHead", "Merge", "Ssh", "Filter", "Revert", "Callback", "CherryPick",
        "Describe", "Rebase", "Filesystem", "Patch", "Worktree", "Sha1", "Http" };
    if (klass <= 0 || klass >= static_cast<int>(names.size()))
        return {};
    return names[static_cast<std::size_t>(klass)];
}

int return_code_form(int code)
{
    // A conflict, -13, stays -13 here, while failure_kind turns it into 11.
    if (code == 0 || (code <= -3 && code >= -22) || (code <= -30 && code >= -36))
        return code;
    return -1;
}

std::string full_error_text(const GitError& e)
{
    // Code -3 with class 7 and message "m" gives "m; class=Config (7); code=NotFound (-3)". The
    // number after the kind's name is the raw code, not the kind.
    std::string text = e.message;
    if (auto name = class_name(e.klass); !name.empty())
        text += fmt::format("; class={} ({})", name, e.klass);
    if (int kind = failure_kind(e.code); kind != 0)
        text += fmt::format("; code={} ({})", kind_name(kind), e.code);
    return text;
}

Json reply_json(int code, std::string_view message, const std::optional<Json>& data)
{
    Json reply = Json::object();
    reply["code"] = code;
    reply["message"] = std::string(message);
    if (data)
        reply["data"] = *data;
    return reply;
}

std::string reply_text(int code, std::string_view message, const std::optional<Json>& data)
{
    return dump_json(reply_json(code, message, data));
}

std::string failure_reply(const GitError& e, std::optional<std::string_view> fixed)
{
    int kind = failure_kind(e.code);
    // Kind 0 is sent as -1, since code 0 is what successful replies carry.
    return reply_text(kind == 0 ? -1 : kind, fixed ? *fixed : std::string_view(e.message));
}

std::string return_code_reply(const GitError& e) { return reply_text(return_code_form(e.code), e.message); }

namespace {

    // The path libgit2 names in its owner message: the working directory, or the git directory of
    // a bare repository, with a trailing slash.
    std::string owner_path(const std::string& path)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path p = fs::absolute(path, ec);
        if (ec)
            p = path;
        p = p.lexically_normal();
        // "/srv/app/.git/" first loses its trailing slash, then the ".git" part, and ends as
        // "/srv/app/". The root "/" passes through unchanged.
        if (p.has_filename() == false)
            p = p.parent_path();
        if (p.filename() == ".git")
            p = p.parent_path();
        std::string text = p.string();
        if (text.empty() || text.back() != '/')
            text += '/';
        return text;
    }

} // namespace

GitResult<Repository> open_repository(const std::string& path)
{
    ensure_libgit2();
    // Cleared so that a failure which records no message of its own cannot pick up an older one.
    git_error_clear();
    git_repository* raw = nullptr;
    int rc = git_repository_open(&raw, path.c_str());
    Repository repo(raw);
    if (rc == 0)
        return repo;
    GitError e = last_error(rc);
    // libgit2 1.5 lets the failed safe.directory lookup escape instead of its owner error.
    if (rc == GIT_ENOTFOUND && e.klass == GIT_ERROR_CONFIG
        && e.message == "config value 'safe.directory' was not found")
        e = GitError { GIT_EOWNER, GIT_ERROR_CONFIG,
            fmt::format("repository path '{}' is not owned by current user", owner_path(path)) };
    return std::unexpected(e);
}

std::string open_failure_text(const GitError& e) { return "failed to init: " + full_error_text(e); }

std::string open_failure_reply(const GitError& e)
{
    int kind = failure_kind(e.code);
    return reply_text(kind == 0 ? -1 : kind, open_failure_text(e));
}

bool valid_text(std::string_view s) { return utf8::is_valid(s); }

} // namespace kestrion::git
