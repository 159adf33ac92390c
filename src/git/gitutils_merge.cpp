#include "git/gitutils.hpp"
#include "git/gitutils_commits.hpp"
#include "git/gitutils_frame.hpp"

#include <fmt/format.h>

namespace kestrion::git {

namespace {

// Moves HEAD's branch to the fetched commit without discarding uncommitted work.
std::string fast_forward(git_repository* repo, git_reference* branch, const std::string& branch_name,
    const git_oid& target_id)
{
    git_reference* raw_head = nullptr;
    int rc = git_repository_head(&raw_head, repo);
    Reference head(raw_head);
    if (rc < 0 || !git_reference_is_branch(head.get())
        || std::string_view(git_reference_name(head.get())) != git_reference_name(branch))
        return reply_text(-1, "Branch is not checked out");

    git_object* raw_target = nullptr;
    rc = git_object_lookup(&raw_target, repo, &target_id, GIT_OBJECT_COMMIT);
    Object target(raw_target);
    if (rc < 0)
        return failure_reply(last_error(rc));
    // A safe checkout refuses (conflict) where local changes would be overwritten.
    git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
    opts.checkout_strategy = GIT_CHECKOUT_SAFE;
    if (rc = git_checkout_tree(repo, target.get(), &opts); rc < 0)
        return failure_reply(last_error(rc));
    git_reference* raw_moved = nullptr;
    std::string log = "Fast-forwarded " + branch_name;
    rc = git_reference_set_target(&raw_moved, branch, &target_id, log.c_str());
    Reference moved(raw_moved);
    if (rc < 0)
        return failure_reply(last_error(rc));
    if (rc = git_repository_state_cleanup(repo); rc < 0)
        return failure_reply(last_error(rc));
    return reply_text(0, "Updated branch by Fast-forward");
}

// The path shown for a conflict: our side, else theirs, else the ancestor's.
const char* conflict_path(const git_index_entry* ancestor, const git_index_entry* ours, const git_index_entry* theirs)
{
    if (ours)
        return ours->path;
    if (theirs)
        return theirs->path;
    return ancestor ? ancestor->path : "";
}

std::string merge(git_repository* repo, git_reference* branch, git_reference* upstream,
    const git_annotated_commit* fetched)
{
    const git_annotated_commit* heads[] = {fetched};
    git_merge_options merge_opts = GIT_MERGE_OPTIONS_INIT;
    if (git_merge(repo, heads, 1, &merge_opts, nullptr) < 0)
        return reply_text(-1, "Unknown Merge Error");

    auto who = read_identity(repo);
    if (!who)
        return failure_reply(who.error());
    const char* up_name = nullptr;
    const char* branch_name = nullptr;
    if (int rc = git_branch_name(&up_name, upstream); rc < 0)
        return failure_reply(last_error(rc));
    if (int rc = git_branch_name(&branch_name, branch); rc < 0)
        return failure_reply(last_error(rc));
    if (!valid_text(up_name) || !valid_text(branch_name))
        return reply_text(-1, "branch name is not valid UTF-8 text");
    std::string message = fmt::format("Merge remote-tracking branch '{}' into {}", up_name, branch_name);

    git_index* raw_index = nullptr;
    int rc = git_repository_index(&raw_index, repo);
    Index index(raw_index);
    if (rc < 0)
        return failure_reply(last_error(rc));
    if (git_index_has_conflicts(index.get())) {
        git_index_conflict_iterator* raw_it = nullptr;
        rc = git_index_conflict_iterator_new(&raw_it, index.get());
        ConflictIterator it(raw_it);
        if (rc < 0)
            return failure_reply(last_error(rc));
        Json conflicts = Json::array();
        const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
        while ((rc = git_index_conflict_next(&ancestor, &ours, &theirs, it.get())) == 0) {
            const char* path = conflict_path(ancestor, ours, theirs);
            if (!valid_text(path))
                return reply_text(-1, "conflict path is not valid UTF-8 text");
            conflicts.push_back(Json{{"path", path}});
        }
        if (rc != GIT_ITEROVER)
            return failure_reply(last_error(rc));
        Json data = Json::object();
        data["conflict"] = std::move(conflicts);
        data["commitMessage"] = message;
        return reply_text(-2, "Conflicts found", data);
    }

    auto head = head_commit_or_unborn(repo);
    std::vector<const git_commit*> parents;
    if (head && *head)
        parents.push_back(head->get());
    git_commit* raw_fetched = nullptr;
    rc = git_commit_lookup(&raw_fetched, repo, git_annotated_commit_id(fetched));
    Commit fetched_commit(raw_fetched);
    if (rc < 0)
        return failure_reply(last_error(rc));
    parents.push_back(fetched_commit.get());
    if (auto id = commit_index(repo, index.get(), *who, message, parents); !id)
        return failure_reply(id.error());
    if (rc = git_repository_state_cleanup(repo); rc < 0)
        return failure_reply(last_error(rc));
    return reply_text(0, "Updated by 3-way merge");
}

} // namespace

std::string pull_changes(
    const RemoteAuth& auth, const std::string& proj_id, const std::string& repo_path, const std::string& branch_name)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    {
        OwnedStrArray names;
        if (int rc = git_remote_list(names.get(), r); rc < 0)
            return failure_reply(last_error(rc));
        bool found = false;
        for (std::size_t i = 0; i < names.size(); ++i)
            found = found || std::string_view(names[i]) == "origin";
        if (!found)
            return reply_text(-1, "Default Remote origin not found");
    }
    git_remote* raw_remote = nullptr;
    int rc = git_remote_lookup(&raw_remote, r, "origin");
    Remote remote(raw_remote);
    if (rc < 0)
        return failure_reply(last_error(rc));
    const char* url = git_remote_url(remote.get());
    if (!url || !valid_text(url))
        return reply_text(-1, "remote URL is not valid UTF-8 text");

    git_reference* raw_branch = nullptr;
    rc = git_branch_lookup(&raw_branch, r, branch_name.c_str(), GIT_BRANCH_LOCAL);
    Reference branch(raw_branch);
    if (rc < 0)
        return failure_reply(last_error(rc));
    git_reference* raw_up = nullptr;
    rc = git_branch_upstream(&raw_up, branch.get());
    Reference upstream(raw_up);
    if (rc < 0)
        return failure_reply(last_error(rc));

    git_fetch_options fetch_opts = GIT_FETCH_OPTIONS_INIT;
    auto auth_state = auth.attach(fetch_opts.callbacks, proj_id, r, url);
    StrArray refspecs({branch_name});
    if (rc = git_remote_fetch(remote.get(), refspecs.get(), &fetch_opts, nullptr); rc < 0)
        return failure_reply(last_error(rc));

    git_reference* raw_fetch_head = nullptr;
    rc = git_reference_lookup(&raw_fetch_head, r, "FETCH_HEAD");
    Reference fetch_head(raw_fetch_head);
    if (rc < 0)
        return failure_reply(last_error(rc));
    const git_oid* target = git_reference_target(fetch_head.get());
    if (!target)
        return reply_text(-1, "FETCH_HEAD does not name a commit");
    git_oid fetched_id = *target;
    git_annotated_commit* raw_fetched = nullptr;
    rc = git_annotated_commit_lookup(&raw_fetched, r, &fetched_id);
    AnnotatedCommit fetched(raw_fetched);
    if (rc < 0)
        return failure_reply(last_error(rc));

    git_merge_analysis_t analysis{};
    git_merge_preference_t preference{};
    const git_annotated_commit* heads[] = {fetched.get()};
    if (rc = git_merge_analysis(&analysis, &preference, r, heads, 1); rc < 0)
        return failure_reply(last_error(rc));
    if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE)
        return reply_text(0, "All branches are upto date");
    if (analysis & GIT_MERGE_ANALYSIS_FASTFORWARD)
        return fast_forward(r, branch.get(), branch_name, fetched_id);
    if (analysis & GIT_MERGE_ANALYSIS_NORMAL)
        return merge(r, branch.get(), upstream.get(), fetched.get());
    return reply_text(-1, "Invalid Merge analyis result");
}

std::string continue_merge(const std::string& repo_path, const std::string& message)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    git_oid merge_id{};
    if (git_reference_name_to_id(&merge_id, r, "MERGE_HEAD") < 0)
        return reply_text(-1, "Unable to resolve MERGE_HEAD");
    git_commit* raw_merged = nullptr;
    int rc = git_commit_lookup(&raw_merged, r, &merge_id);
    Commit merged(raw_merged);
    if (rc < 0)
        return reply_text(-1, "Unable to resolve MERGE_HEAD");

    auto who = read_identity(r);
    if (!who)
        return failure_reply(who.error());
    git_index* raw_index = nullptr;
    rc = git_repository_index(&raw_index, r);
    Index index(raw_index);
    if (rc < 0)
        return failure_reply(last_error(rc));
    auto head = head_commit_or_unborn(r);
    if (!head)
        return failure_reply(head.error());
    std::vector<const git_commit*> parents;
    if (*head)
        parents.push_back(head->get());
    parents.push_back(merged.get());
    if (auto id = commit_index(r, index.get(), *who, message, parents); !id)
        return failure_reply(id.error());
    if (rc = git_repository_state_cleanup(r); rc < 0)
        return failure_reply(last_error(rc));
    return reply_text(0, "All Conflicts are resolved in the file");
}

std::string abort_merge(const std::string& repo_path)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    git_oid head_id{};
    if (git_reference_name_to_id(&head_id, r, "HEAD") < 0)
        return reply_text(-1, "Unable to resolve HEAD");
    git_object* raw_obj = nullptr;
    int rc = git_object_lookup(&raw_obj, r, &head_id, GIT_OBJECT_ANY);
    Object obj(raw_obj);
    if (rc < 0)
        return reply_text(-1, "Unable to resolve HEAD");
    git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
    opts.checkout_strategy = GIT_CHECKOUT_FORCE;
    if (git_reset(r, obj.get(), GIT_RESET_HARD, &opts) < 0)
        return reply_text(-1, "Unable to perform reset");
    if (rc = git_repository_state_cleanup(r); rc < 0)
        return failure_reply(last_error(rc));
    return reply_text(0, "Abort Success");
}

} // namespace kestrion::git
