#pragma once

// Shared by the commit commands and the merge commands.
#include "git/gitutils_frame.hpp"

#include <string>
#include <vector>

namespace kestrion::git {

// The compact JSON text of one commit's record; an error text when a field is not valid text.
Result<std::string> commit_record_text(const git_commit* commit);

// Reads user.name and user.email from the repository configuration.
struct Identity {
    std::string name;
    std::string email;
};
GitResult<Identity> read_identity(git_repository* repo);

// HEAD's commit, or null for an unborn branch; other failures are returned.
GitResult<Commit> head_commit_or_unborn(git_repository* repo);

// Writes the index as a tree and commits it on HEAD with the given parents.
GitResult<git_oid> commit_index(git_repository* repo, git_index* index, const Identity& who, const std::string& message,
    const std::vector<const git_commit*>& parents);

} // namespace kestrion::git
