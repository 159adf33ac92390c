#include "git/gitutils.hpp"
#include "git/gitutils_frame.hpp"

namespace kestrion::git {

std::string find_git_repo(const std::string& proj_path)
{
    ensure_libgit2();
    Buf buf;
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
    git_branch_iterator* raw_it = nullptr;
    if (int rc = git_branch_iterator_new(&raw_it, repo->get(), GIT_BRANCH_ALL); rc < 0)
        return make_error(full_error_text(last_error(rc)));
    BranchIterator it(raw_it);
    Json local = Json::array(), remote = Json::array();
    for (;;) {
        git_reference* raw_ref = nullptr;
        git_branch_t type{};
        int rc = git_branch_next(&raw_ref, &type, it.get());
        Reference ref(raw_ref);
        if (rc == GIT_ITEROVER)
            break;
        if (rc < 0)
            return make_error(full_error_text(last_error(rc)));
        const char* name = nullptr;
        if (int nrc = git_branch_name(&name, ref.get()); nrc < 0)
            return make_error(full_error_text(last_error(nrc)));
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
    git_reference* raw_head = nullptr;
    int rc = git_repository_head(&raw_head, repo->get());
    Reference head(raw_head);
    if (rc < 0) {
        if (failure_kind(rc) == 7)
            return reply_text(0, "Current Branch Found", Json{{"branch", "master"}, {"hasUpstream", false}});
        return reply_text(-1, "Unable to retrieve branch");
    }
    std::string name = git_reference_shorthand(head.get());
    if (!valid_text(name))
        return reply_text(-1, "branch name is not valid UTF-8 text");
    git_reference* raw_branch = nullptr;
    rc = git_branch_lookup(&raw_branch, repo->get(), name.c_str(), GIT_BRANCH_LOCAL);
    Reference branch(raw_branch);
    if (rc < 0)
        return failure_reply(last_error(rc));
    git_reference* raw_up = nullptr;
    bool has_upstream = git_branch_upstream(&raw_up, branch.get()) == 0;
    Reference upstream(raw_up);
    return reply_text(0, "Current Branch FOund", Json{{"branch", name}, {"hasUpstream", has_upstream}});
}

std::string checkout_branch(const std::string& repo_path, const std::string& target, const std::string& type)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_object* raw_obj = nullptr;
    int rc = git_revparse_single(&raw_obj, repo->get(), target.c_str());
    Object obj(raw_obj);
    if (rc < 0)
        return return_code_reply(last_error(rc));
    // The branch is looked up before the working tree is touched, so a missing one changes nothing.
    git_reference* raw_branch = nullptr;
    rc = git_branch_lookup(
        &raw_branch, repo->get(), target.c_str(), type == "remote" ? GIT_BRANCH_REMOTE : GIT_BRANCH_LOCAL);
    Reference branch(raw_branch);
    if (rc < 0)
        return return_code_reply(last_error(rc));
    std::string ref_name = git_reference_name(branch.get());
    if (!valid_text(ref_name))
        return reply_text(-1, "branch reference name is not valid UTF-8 text");

    git_checkout_options dry = GIT_CHECKOUT_OPTIONS_INIT;
    dry.checkout_strategy = GIT_CHECKOUT_NONE;
    if (rc = git_checkout_tree(repo->get(), obj.get(), &dry); rc < 0)
        return return_code_reply(last_error(rc));
    git_checkout_options real = GIT_CHECKOUT_OPTIONS_INIT;
    real.checkout_strategy = GIT_CHECKOUT_SAFE;
    if (rc = git_checkout_tree(repo->get(), obj.get(), &real); rc < 0)
        return return_code_reply(last_error(rc));
    if (rc = git_repository_set_head(repo->get(), ref_name.c_str()); rc < 0)
        return return_code_reply(last_error(rc));
    return reply_text(0, "Successfully Checked out");
}

std::string create_branch(const std::string& repo_path, const std::string& branch_name)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_reference* raw_head = nullptr;
    int rc = git_repository_head(&raw_head, repo->get());
    Reference head(raw_head);
    if (rc < 0)
        return return_code_reply(last_error(rc));
    git_object* raw_commit = nullptr;
    rc = git_reference_peel(&raw_commit, head.get(), GIT_OBJECT_COMMIT);
    Object commit(raw_commit);
    if (rc < 0)
        return return_code_reply(last_error(rc));
    git_reference* raw_branch = nullptr;
    rc = git_branch_create(
        &raw_branch, repo->get(), branch_name.c_str(), reinterpret_cast<git_commit*>(commit.get()), 0);
    Reference branch(raw_branch);
    if (rc < 0)
        return return_code_reply(last_error(rc));
    return reply_text(0, "Branch created successfully");
}

} // namespace kestrion::git
