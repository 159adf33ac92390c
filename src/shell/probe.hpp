#pragma once

#include <string>

namespace kestrion {

// True when a GET of `url` received a response head of any status within the time limit,
// false when the request failed in transport. The body is never waited for.
bool proxy_request(const std::string& url, long timeout_ms = 7000);

} // namespace kestrion
