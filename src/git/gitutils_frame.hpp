#pragma once

// What every repository command shares: the reply object, failure kinds, the two forms of
// library error text and opening the repository.
#include "git/git_handles.hpp"
#include "support/expected.hpp"
#include "support/json.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrion::git {

// One failed libgit2 call: its return code and what libgit2 recorded for it.
struct GitError {
    int code = -1;
    int klass = 0; // 0: no class
    std::string message;
};

template<typename T> using GitResult = std::expected<T, GitError>;

// Reads libgit2's last error for a call that returned `code`.
GitError last_error(int code);

// Calls a libgit2 function that hands out a new object through its first argument and wraps
// the object in its handle, or returns the failure.
template<typename H, typename... P, typename... A>
GitResult<H> acquire(int (*fn)(typename H::pointer*, P...), A&&... args)
{
    typename H::pointer raw = nullptr;
    int rc = fn(&raw, std::forward<A>(args)...);
    H handle(raw);
    if (rc < 0)
        return std::unexpected(last_error(rc));
    return handle;
}

// Runs a libgit2 call that returns only a code.
inline GitResult<void> check(int rc)
{
    if (rc < 0)
        return std::unexpected(last_error(rc));
    return {};
}

// The small positive failure kind of a return code; 0 for codes without one.
int failure_kind(int code);

// The failure kinds by name, as failure_kind numbers them (kind_name spells them).
enum class FailureKind : int {
    GenericError = 0,
    NotFound = 1,
    Exists = 2,
    Ambiguous = 3,
    BufSize = 4,
    User = 5,
    BareRepo = 6,
    UnbornBranch = 7,
    Unmerged = 8,
    NotFastForward = 9,
    InvalidSpec = 10,
    Conflict = 11,
    Locked = 12,
    Modified = 13,
    Auth = 14,
    Certificate = 15,
    Applied = 16,
    Peel = 17,
    Eof = 18,
    Invalid = 19,
    Uncommitted = 20,
    HashsumMismatch = 23,
    IndexDirty = 24,
    ApplyFail = 25,
    Owner = 26,
};

inline bool is_failure(int code, FailureKind kind) { return failure_kind(code) == static_cast<int>(kind); }
// The kind's CamelCase name ("NotFound", ..., "GenericError" for 0).
std::string_view kind_name(int kind);
// The error class's CamelCase name; empty for no class or one we do not know.
std::string_view class_name(int klass);
// The return-code form used by checkout and branch creation.
int return_code_form(int code);

// "message; class=Name (n); code=Kind (c)", the parts left out as the frame says.
std::string full_error_text(const GitError& e);

// A reply object; `data` absent when not given.
std::string reply_text(int code, std::string_view message, const std::optional<Json>& data = std::nullopt);
Json reply_json(int code, std::string_view message, const std::optional<Json>& data = std::nullopt);
// {code: kind or -1, message: fixed text or the library message}.
std::string failure_reply(const GitError& e, std::optional<std::string_view> fixed = std::nullopt);
// The same, in the return-code form.
std::string return_code_reply(const GitError& e);

// Plain open at exactly `path`; a repository owned by another user is reported as the owner
// failure even where libgit2 reports it as a missing safe.directory value.
GitResult<Repository> open_repository(const std::string& path);

// The open failure of a command answering a reply object: "failed to init: " + full text.
std::string open_failure_reply(const GitError& e);
// The open failure as a fault text.
std::string open_failure_text(const GitError& e);

// True when `s` is valid UTF-8; used where a name or content must be text.
bool valid_text(std::string_view s);

} // namespace kestrion::git
