#pragma once

// The commands that reach "origin" with the project's credentials.
#include <string>

namespace kestrion::git {

std::string push_changes(const std::string& proj_id, const std::string& repo_path, const std::string& branch_name);
std::string check_auth(const std::string& proj_id, const std::string& repo_path);

} // namespace kestrion::git
