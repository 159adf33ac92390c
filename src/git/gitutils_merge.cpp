/*
 * Pulls a branch from origin and finishes or abandons a merge that the pull left open. A pull
 * fetches, asks libgit2 how the fetched commit relates to HEAD, and then does nothing,
 * fast-forwards or makes a merge commit. When a merge conflicts, the repository stays in its
 * merging state on disk, and the continue and abort commands pick it up from there with a freshly
 * opened repository. Replies use code 0 for success and -2 for conflicts.
 */
#include "git/gitutils.hpp"
#include "git/gitutils_commits.hpp"
#include "git/gitutils_frame.hpp"

#include <fmt/format.h>

namespace kestrion::git {

namespace {

    // Moves HEAD's branch to the fetched commit without discarding uncommitted work.
    std::string fast_forward(
        git_repository* repo, git_reference* branch, const std::string& branch_name, const git_oid& target_id)
    {
        // The checkout below rewrites the working directory, which belongs to whatever HEAD points
        // at. If HEAD is detached, unborn or on another branch, moving this branch that way would
        // leave files and HEAD out of step, so it is refused before anything changes.
        auto head = acquire<Reference>(git_repository_head, repo);
        if (!head || !git_reference_is_branch(head->get())
            || std::string_view(git_reference_name(head->get())) != git_reference_name(branch))
            return reply_text(-1, "Branch is not checked out");

        auto target = acquire<Object>(git_object_lookup, repo, &target_id, GIT_OBJECT_COMMIT);
        if (!target)
            return failure_reply(target.error());
        // A safe checkout refuses (conflict) where local changes would be overwritten.
        git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
        // The safe strategy compares the files with HEAD as the baseline, so the checkout has to
        // come before the branch moves. A refused checkout also returns with the branch still at
        // its old commit.
        opts.checkout_strategy = GIT_CHECKOUT_SAFE;
        if (auto ok = check(git_checkout_tree(repo, target->get(), &opts)); !ok)
            return failure_reply(ok.error());
        // This text becomes the reflog entry for the move.
        std::string log = "Fast-forwarded " + branch_name;
        if (auto moved = acquire<Reference>(git_reference_set_target, branch, &target_id, log.c_str()); !moved)
            return failure_reply(moved.error());
        if (auto ok = check(git_repository_state_cleanup(repo)); !ok)
            return failure_reply(ok.error());
        return reply_text(0, "Updated branch by Fast-forward");
    }

    // The path shown for a conflict: our side, else theirs, else the ancestor's.
    const char* conflict_path(
        const git_index_entry* ancestor, const git_index_entry* ours, const git_index_entry* theirs)
    {
        if (ours)
            return ours->path;
        // libgit2 passes null for a side that has no such file. When we deleted a file that they
        // changed, ours is null and the path comes from theirs.
        if (theirs)
            return theirs->path;
        return ancestor ? ancestor->path : "";
    }

    std::string merge(
        git_repository* repo, git_reference* branch, git_reference* upstream, const git_annotated_commit* fetched)
    {
        const git_annotated_commit* heads[] = { fetched };
        git_merge_options merge_opts = GIT_MERGE_OPTIONS_INIT;
        // This updates the index and working directory and records MERGE_HEAD, but creates no
        // commit. The commit is made further down, once the index proves free of conflicts.
        if (git_merge(repo, heads, 1, &merge_opts, nullptr) < 0)
            return reply_text(-1, "Unknown Merge Error");

        auto who = read_identity(repo);
        if (!who)
            return failure_reply(who.error());
        // Both names are borrowed from the reference handles that the caller holds, so they stay
        // usable for the whole function.
        const char* up_name = nullptr;
        const char* branch_name = nullptr;
        if (auto ok = check(git_branch_name(&up_name, upstream)); !ok)
            return failure_reply(ok.error());
        if (auto ok = check(git_branch_name(&branch_name, branch)); !ok)
            return failure_reply(ok.error());
        if (!valid_text(up_name) || !valid_text(branch_name))
            return reply_text(-1, "branch name is not valid UTF-8 text");
        // For upstream "origin/main" and branch "main" this reads "Merge remote-tracking branch
        // 'origin/main' into main".
        std::string message = fmt::format("Merge remote-tracking branch '{}' into {}", up_name, branch_name);

        auto index = acquire<Index>(git_repository_index, repo);
        if (!index)
            return failure_reply(index.error());
        // Has to be tested before commit_index, because libgit2 cannot write an index with
        // conflicts as a tree.
        if (git_index_has_conflicts(index->get())) {
            auto it = acquire<ConflictIterator>(git_index_conflict_iterator_new, index->get());
            if (!it)
                return failure_reply(it.error());
            Json conflicts = Json::array();
            const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
            int rc = 0;
            // Each step yields one conflicted file with up to three versions, and GIT_ITEROVER
            // marks the normal end. Any other nonzero code is a real failure, so a partial list is
            // never reported as complete.
            while ((rc = git_index_conflict_next(&ancestor, &ours, &theirs, it->get())) == 0) {
                const char* path = conflict_path(ancestor, ours, theirs);
                if (!valid_text(path))
                    return reply_text(-1, "conflict path is not valid UTF-8 text");
                conflicts.push_back(Json { { "path", path } });
            }
            if (rc != GIT_ITEROVER)
                return failure_reply(last_error(rc));
            Json data = Json::object();
            data["conflict"] = std::move(conflicts);
            data["commitMessage"] = message;
            // Returns without the state cleanup on purpose: continue_merge needs the MERGE_HEAD
            // that is still recorded. The prepared message goes back in the reply because
            // continue_merge takes its message as an argument.
            return reply_text(-2, "Conflicts found", data);
        }

        // Without a readable HEAD the merge commit has the fetched commit alone as parent.
        auto head = head_commit_or_unborn(repo);
        // Order matters: HEAD's commit comes first, so our side is the first parent of the merge.
        // The vector holds bare pointers, and head and fetched_commit must live until commit_index
        // returns.
        std::vector<const git_commit*> parents;
        if (head && *head)
            parents.push_back(head->get());
        auto fetched_commit = acquire<Commit>(git_commit_lookup, repo, git_annotated_commit_id(fetched));
        if (!fetched_commit)
            return failure_reply(fetched_commit.error());
        parents.push_back(fetched_commit->get());
        if (auto id = commit_index(repo, index->get(), *who, message, parents); !id)
            return failure_reply(id.error());
        // Ends the merging state by removing files such as MERGE_HEAD. This waits until the commit
        // exists, so a failed commit leaves the merge open.
        if (auto ok = check(git_repository_state_cleanup(repo)); !ok)
            return failure_reply(ok.error());
        return reply_text(0, "Updated by 3-way merge");
    }

} // namespace

// Fetches before it analyses, and changes the working directory only in the fast-forward and merge
// branches. The local branch must already have an upstream; push_changes records a missing one,
// but here it is a failure.
std::string pull_changes(
    const RemoteAuth& auth, const std::string& proj_id, const std::string& repo_path, const std::string& branch_name)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    {
        // Looking for the name first gives a missing origin its own fixed reply instead of
        // libgit2's lookup message.
        OwnedStrArray names;
        if (auto ok = check(git_remote_list(names.get(), r)); !ok)
            return failure_reply(ok.error());
        bool found = false;
        for (std::size_t i = 0; i < names.size(); ++i)
            found = found || std::string_view(names[i]) == "origin";
        if (!found)
            return reply_text(-1, "Default Remote origin not found");
    }
    auto remote = acquire<Remote>(git_remote_lookup, r, "origin");
    if (!remote)
        return failure_reply(remote.error());
    const char* url = git_remote_url(remote->get());
    if (!url || !valid_text(url))
        return reply_text(-1, "remote URL is not valid UTF-8 text");

    auto branch = acquire<Reference>(git_branch_lookup, r, branch_name.c_str(), GIT_BRANCH_LOCAL);
    if (!branch)
        return failure_reply(branch.error());
    auto upstream = acquire<Reference>(git_branch_upstream, branch->get());
    if (!upstream)
        return failure_reply(upstream.error());

    git_fetch_options fetch_opts = GIT_FETCH_OPTIONS_INIT;
    // The returned state is held in a local so that it outlives the fetch, during which the
    // callbacks run.
    auto auth_state = auth.attach(fetch_opts.callbacks, proj_id, r, url);
    // A bare branch name has no destination side, so the fetched commit is read back from
    // FETCH_HEAD.
    StrArray refspecs({ branch_name });
    if (auto ok = check(git_remote_fetch(remote->get(), refspecs.get(), &fetch_opts, nullptr)); !ok)
        return failure_reply(ok.error());

    auto fetch_head = acquire<Reference>(git_reference_lookup, r, "FETCH_HEAD");
    if (!fetch_head)
        return failure_reply(fetch_head.error());
    // Null when the reference is symbolic and so holds no object id of its own.
    const git_oid* target = git_reference_target(fetch_head->get());
    if (!target)
        return reply_text(-1, "FETCH_HEAD does not name a commit");
    git_oid fetched_id = *target;
    auto fetched = acquire<AnnotatedCommit>(git_annotated_commit_lookup, r, &fetched_id);
    if (!fetched)
        return failure_reply(fetched.error());

    git_merge_analysis_t analysis {};
    git_merge_preference_t preference {};
    const git_annotated_commit* heads[] = { fetched->get() };
    if (auto ok = check(git_merge_analysis(&analysis, &preference, r, heads, 1)); !ok)
        return failure_reply(ok.error());
    // The analysis is a set of flags, and libgit2 sets the normal flag together with the
    // fast-forward one. Testing fast-forward first avoids a needless merge commit.
    if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE)
        return reply_text(0, "All branches are upto date");
    if (analysis & GIT_MERGE_ANALYSIS_FASTFORWARD)
        return fast_forward(r, branch->get(), branch_name, fetched_id);
    if (analysis & GIT_MERGE_ANALYSIS_NORMAL)
        return merge(r, branch->get(), upstream->get(), fetched->get());
    return reply_text(-1, "Invalid Merge analyis result");
}

// Commits the index as it stands and stages nothing itself, so the resolved files must already
// have been added. After success MERGE_HEAD is gone, and a second call answers "Unable to resolve
// MERGE_HEAD".
std::string continue_merge(const std::string& repo_path, const std::string& message)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    git_oid merge_id {};
    if (git_reference_name_to_id(&merge_id, r, "MERGE_HEAD") < 0)
        return reply_text(-1, "Unable to resolve MERGE_HEAD");
    auto merged = acquire<Commit>(git_commit_lookup, r, &merge_id);
    if (!merged)
        return reply_text(-1, "Unable to resolve MERGE_HEAD");

    auto who = read_identity(r);
    if (!who)
        return failure_reply(who.error());
    auto index = acquire<Index>(git_repository_index, r);
    if (!index)
        return failure_reply(index.error());
    auto head = head_commit_or_unborn(r);
    // Stricter than merge(): an unborn branch is still accepted and gives a single parent, but any
    // other failure to read HEAD stops the commit.
    if (!head)
        return failure_reply(head.error());
    std::vector<const git_commit*> parents;
    if (*head)
        parents.push_back(head->get());
    parents.push_back(merged->get());
    if (auto id = commit_index(r, index->get(), *who, message, parents); !id)
        return failure_reply(id.error());
    if (auto ok = check(git_repository_state_cleanup(r)); !ok)
        return failure_reply(ok.error());
    return reply_text(0, "All Conflicts are resolved in the file");
}

// Goes back to HEAD with a hard reset, which discards uncommitted changes to tracked files along
// with the merge result. A failed reset returns before the state cleanup.
std::string abort_merge(const std::string& repo_path)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    git_oid head_id {};
    if (git_reference_name_to_id(&head_id, r, "HEAD") < 0)
        return reply_text(-1, "Unable to resolve HEAD");
    auto obj = acquire<Object>(git_object_lookup, r, &head_id, GIT_OBJECT_ANY);
    if (!obj)
        return reply_text(-1, "Unable to resolve HEAD");
    git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
    opts.checkout_strategy = GIT_CHECKOUT_FORCE;
    if (git_reset(r, obj->get(), GIT_RESET_HARD, &opts) < 0)
        return reply_text(-1, "Unable to perform reset");
    if (auto ok = check(git_repository_state_cleanup(r)); !ok)
        return failure_reply(ok.error());
    return reply_text(0, "Abort Success");
}

} // namespace kestrion::git
