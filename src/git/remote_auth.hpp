#pragma once

// The credential callbacks of a remote operation (fetch, pull, push) come from outside the
// repository code: a RemoteAuth fills libgit2's remote callbacks for one operation.
#include <git2.h>

#include <functional>
#include <memory>
#include <string>

namespace kestrion::git {

struct RemoteAuth {
    // Fills `callbacks` for one operation on `repo` against the remote at `url`, for project
    // `proj_id`. The returned state backs the callbacks' payload and is kept alive until the
    // operation has ended; it may be null.
    using Fill = std::function<std::shared_ptr<void>(
        git_remote_callbacks& callbacks, const std::string& proj_id, git_repository* repo, const std::string& url)>;

    Fill fill;

    std::shared_ptr<void> attach(
        git_remote_callbacks& callbacks, const std::string& proj_id, git_repository* repo, const std::string& url) const
    {
        return fill ? fill(callbacks, proj_id, repo, url) : nullptr;
    }
};

// Supplies no credentials: libgit2 runs the operation with its default callbacks.
inline RemoteAuth no_remote_auth() { return RemoteAuth {}; }

} // namespace kestrion::git
