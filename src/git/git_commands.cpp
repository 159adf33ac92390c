/*
 * Enters the bodies of the git commands into a BodyRegistry, each under its command name. A body
 * fetches its arguments by key, calls the matching git function and turns the result into JSON,
 * through text_body for plain text and through result_body where the function can give an error.
 * The two bodies that need the shell runtime are written out in full, because those wrappers do
 * not pass the call context on.
 */
#include "command/registry.hpp"
#include "git/credentials.hpp"
#include "git/gitutils.hpp"
#include "git/gitutils_remote.hpp"

namespace kestrion {

namespace {

// Bodies whose result is reply text: the text travels as a JSON string.
template<typename F>
Body text_body(F fn)
{
    // fn is copied into the closure because the body outlives the registration call. There is no
    // error path here: whatever text fn returns goes out as a successful value.
    return [fn](const Args& a, const CallContext&) -> Result<Json> { return Json(fn(a)); };
}

template<typename F>
Body result_body(F fn)
{
    return [fn](const Args& a, const CallContext&) -> Result<Json> {
        // The value is read only after the check; on failure the function's error becomes the
        // body's own error.
        auto r = fn(a);
        if (!r)
            return make_error(r.error());
        return Json(*r);
    };
}

} // namespace

void register_git_bodies(BodyRegistry& r)
{
    // Remote fetches take their credential callbacks from here.
    static const git::RemoteAuth auth = git::project_remote_auth();
    // Brings in the bodies registered elsewhere, so one call to register_git_bodies covers both
    // groups.
    register_git_remote_bodies(r);

    // Argument keys are plain strings, so a misspelt one shows up only when the command runs.
    r.add("find_git_repo", text_body([](const Args& a) { return git::find_git_repo(a.text("projPath")); }));
    r.add("get_repo_branches",
        result_body([](const Args& a) { return git::get_repo_branches(a.text("repoPath")); }));
    r.add("find_current_branch",
        text_body([](const Args& a) { return git::find_current_branch(a.text("repoPath")); }));
    r.add("checkout_branch", text_body([](const Args& a) {
        return git::checkout_branch(a.text("repoPath"), a.text("targetBranchName"), a.text("targetBranchType"));
    }));
    r.add("create_branch", text_body([](const Args& a) {
        return git::create_branch(a.text("repoPath"), a.text("branchName"));
    }));
    r.add("get_repo_status", result_body([](const Args& a) { return git::get_repo_status(a.text("repoPath")); }));
    r.add("modify_file_status", text_body([](const Args& a) {
        return git::modify_file_status(a.text("repoPath"), a.text("filePath"), a.text("action"));
    }));
    r.add("create_commit", text_body([](const Args& a) {
        return git::create_commit(a.text("repoPath"), a.text("commitMessage"));
    }));
    r.add("get_commit_history",
        result_body([](const Args& a) { return git::get_commit_history(a.text("repoPath")); }));
    r.add("get_outgoing_commits", text_body([](const Args& a) {
        return git::get_outgoing_commits(a.text("repoPath"), a.text("branchName"));
    }));
    r.add("git_show", text_body([](const Args& a) {
        return git::git_show(a.text("repoPath"), a.text("filePath"), a.text("option"));
    }));
    r.add("pull_changes", text_body([](const Args& a) {
        // auth is a static, so this lambda can use it without a capture, and it is still there
        // when the body runs long after registration.
        return git::pull_changes(auth, a.text("projId"), a.text("repoPath"), a.text("branchName"));
    }));
    r.add("continue_merge", text_body([](const Args& a) {
        return git::continue_merge(a.text("repoPath"), a.text("commitMessage"));
    }));
    r.add("abort_merge", text_body([](const Args& a) { return git::abort_merge(a.text("repoPath")); }));
    r.add("get_file_from_branch", [](const Args& a, const CallContext& ctx) -> Result<Json> {
        auto text = git::get_file_from_branch(ctx.app.shell_runtime(), auth, a.text("projId"), a.text("repoPath"),
            a.text("branchName"), a.text("filePath"));
        if (!text)
            return make_error(text.error());
        return Json(*text);
    });
    r.add("get_diff_from_branch_file", [](const Args& a, const CallContext& ctx) -> Result<Json> {
        // Value or error is passed straight back, with no unpacking as in the body above.
        return git::get_diff_from_branch_file(ctx.app.shell_runtime(), auth, a.text("projId"), a.text("repoPath"),
            a.text("head"), a.text("base"), a.text("filePath"));
    });
}

} // namespace kestrion
