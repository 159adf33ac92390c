#pragma once

// The credentials callback of every remote operation: key from memory, agent, user and
// password from the project's credential file, then the git credential helpers, then the
// platform default.
#include "git/remote_auth.hpp"
#include "support/json.hpp"

#include <git2.h>

#include <memory>
#include <string>

namespace kestrion::git {

struct CredentialState {
    Json creds = Json::object();
    git_repository* repo = nullptr;
    std::string url;
    bool key_used = false;
    bool agent_used = false;
};

// Reads the project's credential object and installs the callback (and nothing else) in
// `callbacks`; the returned state is the callback's payload and must outlive the operation.
std::shared_ptr<CredentialState> create_callbacks(
    git_remote_callbacks& callbacks, const std::string& proj_id, git_repository* repo, const std::string& url);

// libgit2's credential callback over a CredentialState payload.
int credentials_callback(
    git_credential** out, const char* url, const char* username_from_url, unsigned int allowed, void* payload);

// The hook the repository commands use for their fetches.
RemoteAuth project_remote_auth();

} // namespace kestrion::git
