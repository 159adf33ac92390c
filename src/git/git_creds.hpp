#pragma once

// The per-project git credential file in the application data folder, with a shared file as
// the readers' fallback. Secret members are stored protected with encrypt_secret.
#include "support/json.hpp"

#include <optional>
#include <string>

namespace kestrion::git {

// True when `proj_id` can name a file of its own in the data folder (one path segment).
bool valid_project_id(const std::string& proj_id);

// The project's file when it exists or `force` is set, else the shared file; none when the
// data folder is unknown or the project id is not one path segment.
std::optional<std::string> get_auth_file(const std::string& proj_id, bool force);

// The reader's credential object; the empty object when missing, unreadable or not an object.
Json read_cred_object(const std::string& proj_id);

struct CredsInput {
    std::optional<std::string> username = std::nullopt;
    std::optional<std::string> password = std::nullopt;
    std::optional<std::string> public_key_file = std::nullopt;
    std::optional<std::string> private_key_file = std::nullopt;
    std::optional<std::string> passphrase = std::nullopt;
    std::optional<std::string> api_token = std::nullopt;
    std::optional<std::string> project_id = std::nullopt;
};

// Reply objects (not text) of the two writers.
Json store_creds(const std::string& proj_id, const CredsInput& in);
Json reset_creds(const std::string& proj_id);
Json read_git_creds(const std::string& proj_id);

} // namespace kestrion::git
