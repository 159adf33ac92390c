#pragma once

// pCloudy's REST interface: token, devices, drive, upload and delete.
#include "support/expected.hpp"
#include "support/json.hpp"

#include <ctime>
#include <string>

namespace kestrion::device_cloud::pcloudy_service {

// The request address for `path` below the account's data-centre base address.
Result<std::string> get_api_url(const Json& config, const std::string& path);
// The decrypted authToken when set, else the token request's answer (empty on refusal).
Result<std::string> get_token(const Json& config);

// appName + "__v__" + version (or the date as 05Mar2025) + "." + extension of file_name.
std::string upload_name(
    const std::string& app_name, const std::string& app_version, const std::string& file_name, const std::tm& today);
// "apk", "ipa" or "all" for a mobile OS.
std::string drive_filter(const std::string& mobile_os);

Json get_devices_from_pcloudy(const Json& config, const std::string& os);
Json get_apps_from_pcloudy(const Json& config, const std::string& mobile_os);
std::string upload_app_to_pcloudy(
    const Json& config, const std::string& file_path, const std::string& app_name, const std::string& app_version);
std::string delete_app_in_pcloudy(const Json& config, const Json& mobile_app);

} // namespace kestrion::device_cloud::pcloudy_service
