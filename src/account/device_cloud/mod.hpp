#pragma once

// The device-cloud commands: provider choice, account configuration, the Basic credential,
// the shared upload preparation and the reply shapes both providers use.
#include "support/expected.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace kestrion::device_cloud {

inline constexpr std::chrono::seconds upload_timeout { 600 };

// A member of the account configuration; absent or not a string gives the empty text.
std::string config_text(const Json& config, std::string_view key);
// "Basic " + Base64(decrypted userName ":" decrypted accessKey).
std::string basic_credential(const Json& config);

// "Failed with status: 404 Not Found".
std::string status_text(long status);

// Performs a listing request and shapes the answer as {data} or {error}.
Json listing_reply(const http::Request& request);
// Performs an upload or delete request: empty text for 2xx, else the failure text.
std::string action_reply(const http::Request& request);
// The same shaping for an answer already received.
std::string action_reply(const Result<http::Response>& answer);

struct UploadFile {
    std::string file_name;
    std::string bytes;
};
// Existence check, last path component and whole-file read; the error is the reply text.
Result<UploadFile> prepare_upload(const std::string& file_path);

// The four commands, after their arguments have been read.
Json get_devices(const std::string& provider, const Json& config, const std::string& os);
Json get_apps(
    const std::string& mobile_os, const std::string& app_name, const std::string& provider, const Json& config);
std::string upload_app(const std::string& file_path, const std::string& mobile_os, const std::string& app_name,
    const std::string& app_version, const std::string& provider, const Json& config);
std::string delete_app(const std::string& provider, const Json& config, const Json& mobile_app);

} // namespace kestrion::device_cloud
