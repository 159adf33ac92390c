#pragma once

// BrowserStack's app-automation REST interface: devices, recent apps, upload, delete.
#include "support/json.hpp"

#include <string>

namespace kestrion::device_cloud::browserstack_service {

// appName + "__" + mobileOs, as received.
std::string custom_id(const std::string& app_name, const std::string& mobile_os);

Json get_devices_from_browser_stack(const Json& config);
Json get_apps_from_browser_stack(const Json& config, const std::string& app_name, const std::string& mobile_os);
std::string upload_app_to_browser_stack(
    const Json& config, const std::string& file_path, const std::string& app_name, const std::string& mobile_os);
std::string delete_app_in_browserstack(const Json& config, const Json& mobile_app);

} // namespace kestrion::device_cloud::browserstack_service
