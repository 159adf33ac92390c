#pragma once

// Issues in the product's own Jira site, with an optional debug log attached.
#include "support/json.hpp"

#include <string>

namespace kestrion::jira_client {

// {} when the creation failed on the way or its answer was not JSON, else {id, upload}.
Json create_jira_ticket(const Json& data, const std::string& log_file);

// Attaches the file as "debug_logs.txt"; true only for status 200.
bool upload_attachment(const std::string& issue_id, const std::string& file_path);

} // namespace kestrion::jira_client
