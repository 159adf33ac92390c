#include "shell/probe.hpp"

#include "support/http_client.hpp"

namespace kestrion {

bool proxy_request(const std::string& url, long timeout_ms)
{
    http::Request req;
    req.url = url;
    req.timeout = std::chrono::milliseconds(timeout_ms);
    req.follow_redirects = false;
    // Any answer counts: stop once its head arrived, so a slow body does not count against the limit.
    req.on_response = [](long, std::optional<std::uint64_t>) { return false; };
    return http::perform(req).has_value();
}

} // namespace kestrion
