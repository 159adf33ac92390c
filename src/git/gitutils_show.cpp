/*
 * Reads the text of one file from HEAD, the index, the working directory or a branch on origin.
 * The first three sit behind one command that answers with a JSON reply. The branch readers fetch,
 * then read the remote-tracking branch, and return plain results; the diff function calls them
 * once for each side. Content must be valid UTF-8 throughout, and a path that a commit or the
 * index lacks reads as empty text, not as an error.
 */
#include "git/gitutils.hpp"
#include "git/gitutils_frame.hpp"
#include "support/runtime.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <memory>

namespace kestrion::git {

namespace {

    // A blob's content as text, or the failure.
    GitResult<std::string> blob_text(git_repository* repo, const git_oid* id)
    {
        auto blob = acquire<Blob>(git_blob_lookup, repo, id);
        if (!blob)
            return std::unexpected(blob.error());
        // The view points into the blob, so the text is copied out before the handle goes away.
        // Its length comes from the blob's size, as content may contain zero bytes.
        std::string_view content(static_cast<const char*>(git_blob_rawcontent(blob->get())),
            static_cast<std::size_t>(git_blob_rawsize(blob->get())));
        if (!valid_text(content))
            return std::unexpected(GitError { -1, 0, "file content is not valid UTF-8 text" });
        return std::string(content);
    }

    GitResult<std::string> show_head(git_repository* repo, const std::string& file_path)
    {
        auto head = acquire<Reference>(git_repository_head, repo);
        // A repository without commits has no HEAD to read, and its files count as empty. Any
        // other failure to read HEAD ends the same way.
        if (!head)
            return std::string();
        auto commit = acquire<Object>(git_reference_peel, head->get(), GIT_OBJECT_COMMIT);
        if (!commit)
            return std::unexpected(commit.error());
        // The cast is valid because the object was peeled to GIT_OBJECT_COMMIT just above.
        auto tree = acquire<Tree>(git_commit_tree, reinterpret_cast<git_commit*>(commit->get()));
        if (!tree)
            return std::unexpected(tree.error());
        auto entry = acquire<TreeEntry>(git_tree_entry_bypath, tree->get(), file_path.c_str());
        if (!entry)
            return std::string();
        return blob_text(repo, git_tree_entry_id(entry->get()));
    }

    GitResult<std::string> show_index(git_repository* repo, const std::string& file_path)
    {
        auto index = acquire<Index>(git_repository_index, repo);
        if (!index)
            return std::unexpected(index.error());
        // Stage 0 is the normal, merged entry. A file in conflict has only stages 1 to 3, so it is
        // not found here and reads as empty. The entry belongs to the index, which must stay open
        // until blob_text is done.
        const git_index_entry* entry = git_index_get_bypath(index->get(), file_path.c_str(), 0);
        if (!entry)
            return std::string();
        return blob_text(repo, &entry->id);
    }

    struct FileClose {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };

    // Opens the path exactly as given, so a relative one depends on the process's current
    // directory. show_head and show_index look the path up from the repository root instead. A
    // missing file is an error here, not empty text.
    GitResult<std::string> show_workdir(const std::string& file_path)
    {
        auto os_error = [] {
            // errno is saved first because formatting the message may change it.
            int err = errno;
            return std::unexpected(GitError { -1, 0, fmt::format("{} (os error {})", std::strerror(err), err) });
        };
        std::unique_ptr<std::FILE, FileClose> file(std::fopen(file_path.c_str(), "rb"));
        if (!file)
            return os_error();
        std::string text;
        char buf[65536];
        for (;;) {
            std::size_t n = std::fread(buf, 1, sizeof buf, file.get());
            text.append(buf, n);
            // A short read means either the end or an error, and ferror tells them apart
            // afterwards. A file of 100000 bytes takes reads of 65536 and 34464; one of exactly
            // 65536 needs a second read that returns 0.
            if (n < sizeof buf)
                break;
        }
        if (std::ferror(file.get()))
            return os_error();
        if (!valid_text(text))
            return std::unexpected(GitError { -1, 0, "file content is not valid UTF-8 text" });
        return text;
    }

} // namespace

// The option picks the source: "H" for HEAD, "I" for the index, "W" for the working directory. The
// repository is opened for all three, so "W" also fails when it cannot be opened.
std::string git_show(const std::string& repo_path, const std::string& file_path, const std::string& option)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    GitResult<std::string> content;
    if (option == "H")
        content = show_head(repo->get(), file_path);
    else if (option == "I")
        content = show_index(repo->get(), file_path);
    else if (option == "W")
        content = show_workdir(file_path);
    else
        return reply_text(-1, "unknown error");
    if (!content)
        return failure_reply(content.error());
    return reply_text(0, "success", Json { { "fileContent", *content } });
}

// Gives the short name of a remote-tracking branch: "dev" becomes "origin/dev", while "origin/dev"
// is returned as it is.
std::string normalise_branch_name(const std::string& branch_name)
{
    if (branch_name.size() < 6 || branch_name.compare(0, 6, "origin") != 0)
        return "origin/" + branch_name;
    return branch_name;
}

// "origin/dev" becomes "refs/heads/dev:refs/remotes/origin/dev". The explicit destination makes
// the fetch update the remote-tracking branch that read_file_from_branch looks up next.
std::string branch_fetch_refspec(const std::string& normalised)
{
    constexpr std::string_view prefix = "origin/";
    if (normalised.starts_with(prefix)) {
        std::string branch = normalised.substr(prefix.size());
        return fmt::format("refs/heads/{0}:refs/remotes/origin/{0}", branch);
    }
    return normalised;
}

namespace {

    // Fetches one refspec from origin; the caller reads whatever state the fetch leaves.
    GitResult<void> fetch_branch(
        const RemoteAuth& auth, const std::string& proj_id, git_repository* repo, const std::string& refspec)
    {
        auto remote = acquire<Remote>(git_remote_lookup, repo, "origin");
        if (!remote)
            return std::unexpected(remote.error());
        const char* url = git_remote_url(remote->get());
        if (!url || !valid_text(url))
            return std::unexpected(GitError { -1, 0, "remote URL is not valid UTF-8 text" });
        git_fetch_options opts = GIT_FETCH_OPTIONS_INIT;
        // Kept in a local until the fetch has returned, since the callbacks run during it.
        auto state = auth.attach(opts.callbacks, proj_id, repo, url);
        StrArray refspecs({ refspec });
        return check(git_remote_fetch(remote->get(), refspecs.get(), &opts, nullptr));
    }

} // namespace

// A failed fetch does not stop the read. With the remote unreachable, the last fetched state of
// the branch is used; if the branch was never fetched, its lookup fails and that error is
// returned.
Result<std::string> read_file_from_branch(const RemoteAuth& auth, const std::string& proj_id,
    const std::string& repo_path, const std::string& branch_name, const std::string& file_path)
{
    std::string name = normalise_branch_name(branch_name);
    auto repo = open_repository(repo_path);
    if (!repo)
        return make_error("Failed to open repository: " + full_error_text(repo.error()));
    // The read below uses whatever the remote-tracking branch holds afterwards.
    (void)fetch_branch(auth, proj_id, repo->get(), branch_fetch_refspec(name));

    auto branch = acquire<Reference>(git_branch_lookup, repo->get(), name.c_str(), GIT_BRANCH_REMOTE);
    if (!branch)
        return make_error(fmt::format("Failed to find branch '{}': {}", name, full_error_text(branch.error())));
    auto commit = acquire<Object>(git_reference_peel, branch->get(), GIT_OBJECT_COMMIT);
    if (!commit)
        return make_error("Failed to get commit: " + full_error_text(commit.error()));
    auto tree = acquire<Tree>(git_commit_tree, reinterpret_cast<git_commit*>(commit->get()));
    if (!tree)
        return make_error("Failed to get tree: " + full_error_text(tree.error()));
    auto entry = acquire<TreeEntry>(git_tree_entry_bypath, tree->get(), file_path.c_str());
    // A file that the branch does not have is a successful, empty result, so a comparison can show
    // it as added or deleted.
    if (!entry)
        return std::string();
    auto obj = acquire<Object>(git_tree_entry_to_object, repo->get(), entry->get());
    if (!obj)
        return make_error("Failed to get file object: " + full_error_text(obj.error()));
    // A path can also name a directory, whose object is a tree. The check has to come before the
    // cast to a blob below.
    if (git_object_type(obj->get()) != GIT_OBJECT_BLOB)
        return make_error("Object is not a file");
    auto* blob = reinterpret_cast<git_blob*>(obj->get());
    std::string_view content(
        static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<std::size_t>(git_blob_rawsize(blob)));
    if (!valid_text(content))
        return make_error("File content is not valid UTF-8");
    return std::string(content);
}

Result<std::string> get_file_from_branch(Runtime& runtime, const RemoteAuth& auth, const std::string& proj_id,
    const std::string& repo_path, const std::string& branch_name, const std::string& file_path)
{
    // The lambda captures by value, so the task works on its own copies of the arguments and does
    // not refer to the caller's.
    auto task
        = runtime.run_blocking([=] { return read_file_from_branch(auth, proj_id, repo_path, branch_name, file_path); });
    try {
        // An exception thrown by get() is turned into an error value, so callers have a single way
        // to handle failure.
        return task.get();
    } catch (const std::exception& e) {
        return make_error(std::string("Task join error: ") + e.what());
    } catch (...) {
        return make_error("Task join error: task failed");
    }
}

// Reads the two sides one after the other, each with its own repository handle and fetch. A
// failure on the head side returns before the base is read. A file that exists only on head gives
// an empty "base".
Result<Json> get_diff_from_branch_file(Runtime& runtime, const RemoteAuth& auth, const std::string& proj_id,
    const std::string& repo_path, const std::string& head, const std::string& base, const std::string& file_path)
{
    auto head_text = TRY(get_file_from_branch(runtime, auth, proj_id, repo_path, head, file_path));
    auto base_text = TRY(get_file_from_branch(runtime, auth, proj_id, repo_path, base, file_path));
    Json out = Json::object();
    out["head"] = head_text;
    out["base"] = base_text;
    return out;
}

} // namespace kestrion::git
