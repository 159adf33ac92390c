#pragma once

// The answer to one request on a private URL scheme, before the shell hands it to WebKit.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrion {

struct SchemeResponse {
    int status = 200;
    std::string reason;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const
    {
        for (auto& [k, v] : headers)
            if (k == name)
                return v;
        return std::nullopt;
    }
};

} // namespace kestrion
