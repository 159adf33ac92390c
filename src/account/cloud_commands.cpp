/*
 * Registers the command bodies for device clouds, Jira tickets and file downloads. Each body reads
 * its arguments by name, passes them to the matching module function and returns the outcome as
 * JSON.
 */
#include "account/device_cloud/mod.hpp"
#include "account/download.hpp"
#include "account/jira_client.hpp"
#include "command/registry.hpp"

namespace kestrion {

void register_cloud_bodies(BodyRegistry& r)
{
    r.add("get_devices_from_device_cloud", [](const Args& a, const CallContext&) -> Result<Json> {
        return device_cloud::get_devices(a.text("cloudProvider"), a.json("config"), a.text("os"));
    });
    r.add("get_apps_from_device_cloud", [](const Args& a, const CallContext&) -> Result<Json> {
        return device_cloud::get_apps(a.text("mobileOs"), a.text("appName"), a.text("cloudProvider"), a.json("config"));
    });
    r.add("upload_app_to_device_cloud", [](const Args& a, const CallContext&) -> Result<Json> {
        // A failed upload also comes back as text in a successful command result, so the caller
        // must inspect the string; an unknown provider, for example, yields the "un-supported"
        // message. Deletion works the same way.
        return Json(device_cloud::upload_app(a.text("filePath"), a.text("mobileOs"), a.text("appName"),
            a.text("appVersion"), a.text("cloudProvider"), a.json("config")));
    });
    r.add("delete_app_in_device_cloud", [](const Args& a, const CallContext&) -> Result<Json> {
        return Json(device_cloud::delete_app(a.text("cloudProvider"), a.json("config"), a.json("mobileApp")));
    });
    r.add("create_jira_ticket", [](const Args& a, const CallContext&) -> Result<Json> {
        return jira_client::create_jira_ticket(a.json("data"), a.text("logFile"));
    });
    r.add("download_file", [](const Args& a, const CallContext& ctx) -> Result<Json> {
        download::DownloadRequest req { a.text("id"), a.text("url"), a.text("targetPath"), a.text("sourceName"),
            a.text("targetName") };
        // Holds ctx by reference, so it must not be kept beyond this call. The emit result is
        // dropped, so an event reported as undelivered does not stop the download.
        auto emit = [&ctx](const std::string& event, const Json& payload) { (void)ctx.emit_window(event, payload); };
        return Json(download::download_file(emit, req));
    });
}

} // namespace kestrion
