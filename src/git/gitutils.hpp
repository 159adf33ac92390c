#pragma once

// The repository commands. Each opens its own repository handle and drops every libgit2
// object before it returns. Reply-object commands answer the compact JSON text of the reply.
#include "git/remote_auth.hpp"
#include "support/expected.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrion {
class Runtime;
}

namespace kestrion::git {

// Branches.
std::string find_git_repo(const std::string& proj_path);
Result<std::string> get_repo_branches(const std::string& repo_path);
std::string find_current_branch(const std::string& repo_path);
std::string checkout_branch(const std::string& repo_path, const std::string& target, const std::string& type);
std::string create_branch(const std::string& repo_path, const std::string& branch_name);

// Status and staging.
Json status_codes(unsigned int flags);
Result<std::string> get_repo_status(const std::string& repo_path);
std::string modify_file_status(const std::string& repo_path, const std::string& file_path, const std::string& action);
namespace detail {
    // For tests: the status by libgit2's walk of the whole tree, and whether the last
    // get_repo_status on this thread answered from its stat scan instead.
    Result<std::string> full_repo_status(const std::string& repo_path);
    bool last_status_was_scanned();
} // namespace detail

// Commits and history.
std::string trim_unicode_space(std::string_view text);
std::string format_commit_time(std::int64_t seconds);
std::string create_commit(const std::string& repo_path, const std::string& message);
Result<std::string> get_commit_history(const std::string& repo_path);
namespace detail {
    // For tests: the history as libgit2's own walk and commit lookups give it.
    Result<std::string> revwalk_commit_history(const std::string& repo_path);
} // namespace detail
std::string get_outgoing_commits(const std::string& repo_path, const std::string& branch_name);

// File contents.
std::string git_show(const std::string& repo_path, const std::string& file_path, const std::string& option);
std::string normalise_branch_name(const std::string& branch_name);
// The refspec that brings the normalised branch into its remote-tracking reference.
std::string branch_fetch_refspec(const std::string& normalised);
// The read itself, run on the calling thread.
Result<std::string> read_file_from_branch(const RemoteAuth& auth, const std::string& proj_id,
    const std::string& repo_path, const std::string& branch_name, const std::string& file_path);
// The read on the runtime's pool for blocking work.
Result<std::string> get_file_from_branch(Runtime& runtime, const RemoteAuth& auth, const std::string& proj_id,
    const std::string& repo_path, const std::string& branch_name, const std::string& file_path);
Result<Json> get_diff_from_branch_file(Runtime& runtime, const RemoteAuth& auth, const std::string& proj_id,
    const std::string& repo_path, const std::string& head, const std::string& base, const std::string& file_path);

// Pull and merge.
std::string pull_changes(
    const RemoteAuth& auth, const std::string& proj_id, const std::string& repo_path, const std::string& branch_name);
std::string continue_merge(const std::string& repo_path, const std::string& message);
std::string abort_merge(const std::string& repo_path);

} // namespace kestrion::git
