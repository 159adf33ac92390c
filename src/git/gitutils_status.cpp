#include "git/gitutils.hpp"
#include "git/gitutils_frame.hpp"

namespace kestrion::git {

Json status_codes(unsigned int flags)
{
    Json codes = Json::array();
    for (unsigned int bit = 0; bit < 16; ++bit)
        if (flags & (1u << bit))
            codes.push_back(bit + 1);
    if (codes.empty())
        codes.push_back(0);
    return codes;
}

Result<std::string> get_repo_status(const std::string& repo_path)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return make_error(open_failure_text(repo.error()));
    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
    auto list = acquire<StatusList>(git_status_list_new, repo->get(), &opts);
    if (!list)
        return make_error(full_error_text(list.error()));
    Json out = Json::array();
    std::size_t n = git_status_list_entrycount(list->get());
    for (std::size_t i = 0; i < n; ++i) {
        const git_status_entry* entry = git_status_byindex(list->get(), i);
        const git_diff_delta* delta = entry->head_to_index ? entry->head_to_index : entry->index_to_workdir;
        const char* path = delta ? delta->old_file.path : nullptr;
        if (!path || !valid_text(path))
            return make_error("status path is not valid UTF-8 text");
        Json item = Json::object();
        item[path] = status_codes(static_cast<unsigned int>(entry->status));
        out.push_back(std::move(item));
    }
    return dump_json(out);
}

namespace {

std::string stage_or_unstage(git_repository* repo, git_index* index, const std::string& file_path, bool stage)
{
    StrArray pathspec({file_path == "." ? std::string("*") : file_path});
    if (stage) {
        if (auto ok = check(git_index_add_all(index, pathspec.get(), GIT_INDEX_ADD_DEFAULT, nullptr, nullptr)); !ok)
            return failure_reply(ok.error());
    } else {
        // Without commits there is no target: the entries leave the index.
        Object target;
        if (auto head = acquire<Reference>(git_repository_head, repo)) {
            auto commit = acquire<Object>(git_reference_peel, head->get(), GIT_OBJECT_COMMIT);
            if (!commit)
                return failure_reply(commit.error());
            target = std::move(*commit);
        } else if (failure_kind(head.error().code) != 7) {
            return reply_text(-1, "Unable to resolve HEAD");
        }
        if (auto ok = check(git_reset_default(repo, target.get(), pathspec.get())); !ok)
            return failure_reply(ok.error());
    }
    if (auto ok = check(git_index_write(index)); !ok)
        return failure_reply(ok.error());
    return reply_text(0, "success");
}

std::string discard(git_repository* repo, const std::string& file_path)
{
    git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
    opts.checkout_strategy = GIT_CHECKOUT_FORCE;
    StrArray paths({file_path});
    if (file_path != ".") {
        // One exact path: "a[1].txt" must not match "a1.txt".
        opts.checkout_strategy |= GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
        opts.paths = *paths.get();
    }
    if (auto ok = check(git_checkout_head(repo, &opts)); !ok)
        return failure_reply(ok.error());
    return reply_text(0, "success");
}

} // namespace

std::string modify_file_status(const std::string& repo_path, const std::string& file_path, const std::string& action)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    auto index = acquire<Index>(git_repository_index, repo->get());
    if (!index)
        return failure_reply(index.error());
    bool known = action == "stage" || action == "unstage" || action == "discard";
    if (!known)
        return reply_text(-1, "unknown action");
    // libgit2 takes C strings: a NUL would silently cut the path short.
    if (file_path.find('\0') != std::string::npos)
        return reply_text(-1, "file path contains a NUL character");
    if (action == "discard")
        return discard(repo->get(), file_path);
    return stage_or_unstage(repo->get(), index->get(), file_path, action == "stage");
}

} // namespace kestrion::git
