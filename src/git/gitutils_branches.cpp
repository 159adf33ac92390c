/*
 * Finds repositories and lists, reports, switches and creates branches through libgit2. Apart from
 * the path search, each command opens the repository, acquires the handles it needs in turn and
 * returns at the first failure, with the handles freed on the way out. The branch list reports
 * failure as an error result, while the other commands on an opened repository put it in the reply
 * text. Names read from git are checked as UTF-8 before they go into JSON.
 */
#include "git/gitutils.hpp"
#include "git/gitutils_frame.hpp"

namespace kestrion::git {

std::string find_git_repo(const std::string& proj_path)
{
    // This command does not go through open_repository, so it sets up libgit2 itself.
    ensure_libgit2();
    Buf buf;
    // The search climbs from proj_path through its parents. The 1 lets it cross file system
    // boundaries, and the null sets no ceiling directory.
    if (git_repository_discover(buf.get(), proj_path.c_str(), 1, nullptr) != 0)
        return "";
    if (!valid_text(buf.view()))
        return "";
    return std::string(buf.view());
}

Result<std::string> get_repo_branches(const std::string& repo_path)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return make_error(open_failure_text(repo.error()));
    auto it = acquire<BranchIterator>(git_branch_iterator_new, repo->get(), GIT_BRANCH_ALL);
    if (!it)
        return make_error(full_error_text(it.error()));
    Json local = Json::array(), remote = Json::array();
    for (;;) {
        git_branch_t type {};
        auto ref = acquire<Reference>(git_branch_next, &type, it->get());
        // The end of the iteration also arrives as an error, so it must be told apart before the
        // general failure test.
        if (!ref && ref.error().code == GIT_ITEROVER)
            break;
        if (!ref)
            return make_error(full_error_text(ref.error()));
        // The name points into ref, which is freed at the end of this pass.
        const char* name = nullptr;
        if (auto ok = check(git_branch_name(&name, ref->get())); !ok)
            return make_error(full_error_text(ok.error()));
        if (!valid_text(name))
            return make_error("branch name is not valid UTF-8 text");
        (type == GIT_BRANCH_REMOTE ? remote : local).push_back(name);
    }
    Json out = Json::object();
    out["local_branches"] = std::move(local);
    out["remote_branches"] = std::move(remote);
    return dump_json(out);
}

std::string find_current_branch(const std::string& repo_path)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    auto head = acquire<Reference>(git_repository_head, repo->get());
    if (!head) {
        // Before the first commit HEAD names a branch that doesn't exist yet. This is answered as
        // success with the fixed name master, whatever name HEAD holds.
        if (is_failure(head.error().code, FailureKind::UnbornBranch))
            return reply_text(0, "Current Branch Found", Json { { "branch", "master" }, { "hasUpstream", false } });
        return reply_text(-1, "Unable to retrieve branch");
    }
    // With a detached HEAD the shorthand is "HEAD", so the lookup below fails unless a local
    // branch has that name.
    std::string name = git_reference_shorthand(head->get());
    if (!valid_text(name))
        return reply_text(-1, "branch name is not valid UTF-8 text");
    auto branch = acquire<Reference>(git_branch_lookup, repo->get(), name.c_str(), GIT_BRANCH_LOCAL);
    if (!branch)
        return failure_reply(branch.error());
    // Any failure of the upstream lookup reads as no upstream, not as an error.
    bool has_upstream = acquire<Reference>(git_branch_upstream, branch->get()).has_value();
    return reply_text(0, "Current Branch FOund", Json { { "branch", name }, { "hasUpstream", has_upstream } });
}

std::string checkout_branch(const std::string& repo_path, const std::string& target, const std::string& type)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    auto obj = acquire<Object>(git_revparse_single, r, target.c_str());
    if (!obj)
        return return_code_reply(obj.error());
    // The branch is looked up before the working tree is touched, so a missing one changes nothing.
    auto branch = acquire<Reference>(
        git_branch_lookup, r, target.c_str(), type == "remote" ? GIT_BRANCH_REMOTE : GIT_BRANCH_LOCAL);
    if (!branch)
        return return_code_reply(branch.error());
    std::string ref_name = git_reference_name(branch->get());
    if (!valid_text(ref_name))
        return reply_text(-1, "branch reference name is not valid UTF-8 text");

    // The first pass uses NONE, which writes nothing, so an error it reports leaves the files as
    // they were. The second uses SAFE, which doesn't overwrite local modifications.
    git_checkout_options dry = GIT_CHECKOUT_OPTIONS_INIT;
    dry.checkout_strategy = GIT_CHECKOUT_NONE;
    git_checkout_options real = GIT_CHECKOUT_OPTIONS_INIT;
    real.checkout_strategy = GIT_CHECKOUT_SAFE;
    for (const auto* opts : { &dry, &real })
        if (auto ok = check(git_checkout_tree(r, obj->get(), opts)); !ok)
            return return_code_reply(ok.error());
    // HEAD moves last because checkout compares against HEAD's tree by default; moved earlier, the
    // old files would look like local edits. A remote-tracking reference leaves HEAD detached at
    // its commit.
    if (auto ok = check(git_repository_set_head(r, ref_name.c_str())); !ok)
        return return_code_reply(ok.error());
    return reply_text(0, "Successfully Checked out");
}

std::string create_branch(const std::string& repo_path, const std::string& branch_name)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    auto head = acquire<Reference>(git_repository_head, repo->get());
    // A repository without commits fails here, as there is no commit to branch from.
    if (!head)
        return return_code_reply(head.error());
    auto commit = acquire<Object>(git_reference_peel, head->get(), GIT_OBJECT_COMMIT);
    if (!commit)
        return return_code_reply(commit.error());
    // The cast holds because the peel asked for a commit. The final 0 makes an existing name fail
    // instead of moving that branch. HEAD stays where it is.
    auto branch = acquire<Reference>(
        git_branch_create, repo->get(), branch_name.c_str(), reinterpret_cast<const git_commit*>(commit->get()), 0);
    if (!branch)
        return return_code_reply(branch.error());
    return reply_text(0, "Branch created successfully");
}

} // namespace kestrion::git
