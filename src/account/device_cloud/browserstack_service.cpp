/*
 * Talks to BrowserStack's app-automation endpoints to list devices and apps, upload an app and
 * delete one. Each operation gets an authorized request from request_for() and uses the shared
 * device cloud helpers to shape the reply. Listings return an object with data or error; upload
 * and delete return text that is empty on success.
 */
#include "account/device_cloud/browserstack_service.hpp"

#include "account/device_cloud/mod.hpp"
#include "support/settings.hpp"

#include <cstdio>

namespace kestrion::device_cloud::browserstack_service {

namespace {

    // True for the empty string as well, since no other character is found.
    bool is_blank(const std::string& s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

    Result<std::string> address(const std::string& path)
    {
        return http::resolve_url(Settings::get().text("browserstackBaseUrl"), path);
    }

    Result<http::Request> request_for(const Json& config, const std::string& method, const std::string& path)
    {
        // An address that cannot be resolved returns here, before the credentials are decrypted.
        auto url = TRY(address(path));
        http::Request req;
        req.method = method;
        req.url = url;
        req.headers = { { "Authorization", basic_credential(config) } };
        return req;
    }

} // namespace

// Upload stores an app under this id and the app listing looks it up by it, so both must build it
// here: "Shop" and "android" give "Shop__android".
std::string custom_id(const std::string& app_name, const std::string& mobile_os) { return app_name + "__" + mobile_os; }

Json get_devices_from_browser_stack(const Json& config)
{
    auto req = request_for(config, "GET", "/app-automate/devices.json");
    if (!req)
        return Json { { "error", req.error() } };
    return listing_reply(*req);
}

Json get_apps_from_browser_stack(const Json& config, const std::string& app_name, const std::string& mobile_os)
{
    std::string path = "/app-automate/recent_apps";
    // The lookup needs both halves of the custom id; if either is blank, the path stays unfiltered
    // and asks for the recent apps.
    if (!is_blank(app_name) && !is_blank(mobile_os))
        path += "/" + http::encode_path_segment(custom_id(app_name, mobile_os));
    auto req = request_for(config, "GET", path);
    if (!req)
        return Json { { "error", req.error() } };
    return listing_reply(*req);
}

std::string upload_app_to_browser_stack(
    const Json& config, const std::string& file_path, const std::string& app_name, const std::string& mobile_os)
{
    auto file = prepare_upload(file_path);
    if (!file)
        return file.error();
    auto req = request_for(config, "POST", "/app-automate/upload");
    if (!req)
        return req.error();
    // Replaces the request's default limit, as sending a whole app can take long.
    req->timeout = upload_timeout;
    // The bytes are moved into the form to avoid a second copy of a large app, so file->bytes must
    // not be read afterwards.
    req->form = {
        { "file", std::move(file->bytes), file->file_name, std::nullopt },
        { "custom_id", custom_id(app_name, mobile_os), std::nullopt, std::nullopt },
    };
    return action_reply(*req);
}

std::string delete_app_in_browserstack(const Json& config, const Json& mobile_app)
{
    // Stays null unless vendorData is an object holding a string id, so a numeric id such as 42 is
    // refused. It points into mobile_app and copies nothing.
    const Json* id = nullptr;
    if (mobile_app.is_object()) {
        auto vendor = mobile_app.find("vendorData");
        if (vendor != mobile_app.end() && vendor->is_object()) {
            auto it = vendor->find("id");
            if (it != vendor->end() && it->is_string())
                id = &*it;
        }
    }
    if (!id)
        return "The app record has no textual id in vendorData";
    // One path segment whatever the id holds, so it cannot reach another endpoint.
    auto req = request_for(
        config, "DELETE", "/app-automate/app/delete/" + http::encode_path_segment(id->get<std::string>()));
    if (!req)
        return req.error();
    // Returning false skips the body, as the status alone decides the outcome. The request is
    // performed here so that the status line can be logged before action_reply() shapes the
    // answer.
    req->on_response = [](long, std::optional<std::uint64_t>) { return false; };
    auto answer = http::perform(*req);
    if (answer) {
        // The status line only: the answer's headers may carry session data.
        std::fprintf(stderr, "Response == %s\n", answer->status_line.c_str());
        std::fflush(stderr);
    }
    return action_reply(answer);
}

} // namespace kestrion::device_cloud::browserstack_service
