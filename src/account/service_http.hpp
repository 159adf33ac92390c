#pragma once

#include "support/expected.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrion {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: space as '+', all but letters, digits and "*-._" as %XX.
std::string form_urlencode(std::string_view text);
std::string form_encode(const FormPairs& pairs);

struct ServiceRequest {
    std::string method = "POST";
    std::string url;
    FormPairs headers;
    std::optional<std::string> body; // none: an empty body
};

struct ServiceResponse {
    long status = 0;
    std::string content_type; // empty when the answer had none
    std::string body;
};

// One request on a new client for the web service: redirects not followed, http(s) only, with
// the connect and total time limits of the settings. The error is the transport failure.
Result<ServiceResponse> send_service_request(const ServiceRequest& request);

} // namespace kestrion
