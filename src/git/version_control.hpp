#pragma once

// Pull requests of the project's repository on GitHub or GitLab, picked by the URL of origin.
#include "support/expected.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrion::git {

enum class VC { GitHub, GitLab, Unknown };

struct VersionControlProvider {
    std::string token;
    std::string owner;
    std::string repo;
    std::optional<std::string> project_id;
    VC provider = VC::Unknown;

    static Result<VersionControlProvider> create(const std::string& repo_path, const std::string& proj_id);

    // Lists of PullRequest and GitHubFileDiff records.
    Result<Json> get_prs() const;
    Result<Json> get_diff_files(std::uint64_t pull_number) const;
};

// Owner and repository from an origin URL on the configured GitHub or GitLab web host.
std::optional<std::pair<std::string, std::string>> owner_and_repo(const std::string& url);

// An RFC 3339 time as "YYYY-MM-DD HH:MM:SS[.fraction] UTC"; none when it does not parse.
std::optional<std::string> format_github_time(const std::string& text);

Result<Json> get_prs(const std::string& proj_id, const std::string& repo_path);
Result<Json> get_pr_files(const std::string& proj_id, const std::string& repo_path, std::uint64_t pull_number);

} // namespace kestrion::git
