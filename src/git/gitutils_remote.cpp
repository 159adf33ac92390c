/*
 * Pushes a local branch to origin, and tests whether origin accepts the project's credentials.
 * Both commands open the repository, look up origin and build credential callbacks from its URL.
 * The push adds a second callback that collects references the server turned down, since libgit2
 * reports those separately from the result of the push call. The credential test only connects and
 * disconnects, and describes the host and transport in its reply.
 */
#include "git/gitutils_remote.hpp"

#include "git/credentials.hpp"
#include "git/gitutils_frame.hpp"

#include <fmt/format.h>

#include <memory>
#include <string_view>
#include <vector>

namespace kestrion::git {

namespace {

    constexpr const char* kNoOrigin = "Default Remote origin not found";

    // The push's callbacks share one payload: the credential state and the references the
    // server refused, as "<reference>: <status>".
    struct PushPayload {
        std::shared_ptr<CredentialState> creds;
        std::vector<std::string> rejected;
    };

    // libgit2 hands one payload pointer to all callbacks, and here that is a PushPayload. This
    // adapter takes out the credential state, which is what credentials_callback is given as its
    // payload.
    int push_credentials(git_credential** out, const char* url, const char* user, unsigned int allowed, void* payload)
    {
        return credentials_callback(out, url, user, allowed, static_cast<PushPayload*>(payload)->creds.get());
    }

    int on_push_update(const char* refname, const char* status, void* payload)
    {
        // A null status means the server accepted the reference. A refusal becomes a line such as
        // "refs/heads/main: hook declined".
        if (status)
            static_cast<PushPayload*>(payload)->rejected.push_back(fmt::format("{}: {}", refname, status));
        // Returns 0 even for a refusal, because a nonzero value would abort the push before the
        // remaining references are reported.
        return 0;
    }

    // Records origin's branch of the same name as the upstream; the remote-tracking reference
    // appears with the push, so this goes through the configuration.
    GitResult<void> record_upstream(git_repository* repo, const std::string& name)
    {
        auto config = acquire<Config>(git_repository_config, repo);
        if (!config)
            return std::unexpected(config.error());
        // For a branch "dev" the two settings are branch.dev.remote = origin and branch.dev.merge
        // = refs/heads/dev. Git needs both to resolve an upstream.
        if (auto set
            = check(git_config_set_string(config->get(), fmt::format("branch.{}.remote", name).c_str(), "origin"));
            !set)
            return set;
        return check(git_config_set_string(
            config->get(), fmt::format("branch.{}.merge", name).c_str(), ("refs/heads/" + name).c_str()));
    }

    Json auth_data(std::string_view provider, std::optional<std::string_view> type = std::nullopt)
    {
        Json data = Json::object();
        data["versionControlProvider"] = std::string(provider);
        if (type)
            data["type"] = std::string(*type);
        return data;
    }

} // namespace

// Pushes to the branch of the same name on origin, even when the configured upstream has a
// different name. The upstream is only checked for existence.
std::string push_changes(const std::string& proj_id, const std::string& repo_path, const std::string& branch_name)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    git_error_clear();

    OwnedStrArray names;
    if (int rc = git_remote_list(names.get(), r); rc < 0)
        return failure_reply(last_error(rc));
    bool has_origin = false;
    for (std::size_t i = 0; i < names.size(); ++i)
        has_origin = has_origin || std::string_view(names[i]) == "origin";
    if (!has_origin)
        return reply_text(-1, kNoOrigin);

    auto remote = acquire<Remote>(git_remote_lookup, r, "origin");
    if (!remote)
        return failure_reply(remote.error());
    const char* url_c = git_remote_url(remote->get());
    // A remote without a URL becomes an empty string here, as constructing a std::string from null
    // is not allowed.
    std::string url = url_c ? url_c : "";
    if (!valid_text(url))
        return reply_text(-1, "remote URL is not valid UTF-8 text");

    auto branch = acquire<Reference>(git_branch_lookup, r, branch_name.c_str(), GIT_BRANCH_LOCAL);
    if (!branch)
        return failure_reply(branch.error());
    const char* short_c = nullptr;
    if (auto named = check(git_branch_name(&short_c, branch->get())); !named)
        return failure_reply(named.error());
    std::string name = short_c;
    if (!valid_text(name))
        return reply_text(-1, "branch name is not valid UTF-8 text");
    // "main" gives "refs/heads/main:refs/heads/main". With no leading "+", the push is not forced,
    // so it cannot replace diverged history.
    std::string refspec = fmt::format("refs/heads/{0}:refs/heads/{0}", name);

    if (auto upstream = acquire<Reference>(git_branch_upstream, branch->get()); !upstream) {
        // Only a missing upstream is repaired. Other failures keep their own kind as the code but
        // get a fixed message. The setting is written before the push and stays if the push then
        // fails.
        if (!is_failure(upstream.error().code, FailureKind::NotFound))
            return failure_reply(upstream.error(), "Remote upstream branch not found");
        if (auto recorded = record_upstream(r, name); !recorded)
            return failure_reply(recorded.error());
    }

    git_push_options opts = GIT_PUSH_OPTIONS_INIT;
    PushPayload payload;
    // Runs first because the lines after it replace the credentials callback and the payload.
    // Those two belong together: push_credentials casts the payload to PushPayload. The payload is
    // a local declared here, so it outlives the push.
    payload.creds = create_callbacks(opts.callbacks, proj_id, r, url);
    // A reference the server refuses is a failed push, not a completed one.
    opts.callbacks.credentials = push_credentials;
    opts.callbacks.push_update_reference = on_push_update;
    opts.callbacks.payload = &payload;
    StrArray refspecs({ refspec });
    git_error_clear();
    if (auto pushed = check(git_remote_push(remote->get(), refspecs.get(), &opts)); !pushed)
        return failure_reply(pushed.error());
    // The push call can succeed as a whole although the server refused a reference, so success is
    // reported only when this list is empty. Several refusals are joined with newlines.
    if (!payload.rejected.empty()) {
        std::string message;
        for (const auto& line : payload.rejected)
            message += (message.empty() ? "" : "\n") + line;
        return reply_text(-1, message);
    }
    return reply_text(0, "Push Complete");
}

// Once the repository is open, each reply carries provider data, with "unknown" as the provider
// until the URL has been recognised.
std::string check_auth(const std::string& proj_id, const std::string& repo_path)
{
    auto repo = open_repository(repo_path);
    if (!repo)
        return open_failure_reply(repo.error());
    git_repository* r = repo->get();
    git_error_clear();

    auto remote = acquire<Remote>(git_remote_lookup, r, "origin");
    if (!remote) {
        const GitError& e = remote.error();
        // A missing origin answers -1 with the fixed text, where the general mapping below would
        // give kind 1.
        if (e.code == GIT_ENOTFOUND)
            return reply_text(-1, kNoOrigin, auth_data("unknown"));
        int kind = failure_kind(e.code);
        return reply_text(kind == 0 ? -1 : kind, e.message, auth_data("unknown"));
    }
    const char* url_c = git_remote_url(remote->get());
    std::string url = url_c ? url_c : "";
    if (!valid_text(url))
        return reply_text(-1, "remote URL is not valid UTF-8 text", auth_data("unknown"));

    // Both guesses are case-sensitive substring searches over the whole URL. An https URL on a
    // host named gitlab.example gives "https" and "gitlab"; a URL that contains both provider
    // names counts as github.
    std::string_view type = url.find("https") != std::string::npos ? "https" : "ssh";
    std::string_view provider;
    if (url.find("github") != std::string::npos)
        provider = "github";
    else if (url.find("gitlab") != std::string::npos)
        provider = "gitlab";
    else
        return reply_text(-1, "Unsupported version control provider", auth_data("unknown", type));

    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
    auto state = create_callbacks(callbacks, proj_id, r, url);
    git_error_clear();
    // Connecting for fetch is enough to run the credential exchange, and no objects are
    // transferred. Failures answer -1 with the full text, so class and kind appear in the message
    // instead of the code.
    if (auto connected = check(git_remote_connect(remote->get(), GIT_DIRECTION_FETCH, &callbacks, nullptr, nullptr));
        !connected)
        return reply_text(-1, full_error_text(connected.error()), auth_data(provider, type));
    git_remote_disconnect(remote->get());
    return reply_text(0, "Git Authentication Success", auth_data(provider, type));
}

} // namespace kestrion::git
