/*
 * Binds the names of the remote git commands to functions in kestrion::git. Each body unpacks its
 * arguments, makes one call and hands the outcome back as Json, so the work itself lies behind
 * those calls.
 */
#include "command/registry.hpp"
#include "git/git_creds.hpp"
#include "git/gitutils_remote.hpp"
#include "git/version_control.hpp"

namespace kestrion {

void register_git_remote_bodies(BodyRegistry& r)
{
    r.add("store_creds", [](const Args& a, const CallContext&) -> Result<Json> {
        // Filled by position: the order here must follow the order of the fields in CredsInput.
        // The optional projectId is a separate argument from projId, which is passed on its own.
        git::CredsInput in{a.opt_text("username"), a.opt_text("password"), a.opt_text("publicKeyFile"),
            a.opt_text("privateKeyFile"), a.opt_text("passphrase"), a.opt_text("apiToken"), a.opt_text("projectId")};
        return git::store_creds(a.text("projId"), in);
    });
    r.add("reset_creds",
        [](const Args& a, const CallContext&) -> Result<Json> { return git::reset_creds(a.text("projId")); });
    r.add("read_git_creds",
        [](const Args& a, const CallContext&) -> Result<Json> { return git::read_git_creds(a.text("projId")); });
    r.add("push_changes", [](const Args& a, const CallContext&) -> Result<Json> {
        // Wrapped in Json here, as for check_auth; the other bodies return the call's result as it
        // is.
        return Json(git::push_changes(a.text("projId"), a.text("repoPath"), a.text("branchName")));
    });
    r.add("check_auth", [](const Args& a, const CallContext&) -> Result<Json> {
        return Json(git::check_auth(a.text("projId"), a.text("repoPath")));
    });
    r.add("get_prs", [](const Args& a, const CallContext&) -> Result<Json> {
        return git::get_prs(a.text("projId"), a.text("repoPath"));
    });
    r.add("get_pr_files", [](const Args& a, const CallContext&) -> Result<Json> {
        return git::get_pr_files(a.text("projId"), a.text("repoPath"), a.u64("pullNumber"));
    });
}

} // namespace kestrion
