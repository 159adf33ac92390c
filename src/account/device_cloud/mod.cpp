/*
 * Routes device cloud operations to the BrowserStack or PCloudy service by provider name, and
 * holds helpers for credentials, reading upload files and shaping replies. The entry points report
 * failures in their return value: listings give an object with an error member, while upload and
 * delete give the message itself, where empty text means success.
 */
#include "account/device_cloud/mod.hpp"

#include "account/device_cloud/browserstack_service.hpp"
#include "account/device_cloud/pcloudy_service.hpp"
#include "account/encryption.hpp"
#include "support/crypto.hpp"
#include "support/utf8.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrion::device_cloud {

namespace {

    // Provider names are matched exactly, case included, so "browserstack" is answered as
    // unsupported.
    constexpr std::string_view browserstack = "BrowserStack";
    constexpr std::string_view pcloudy = "PCloudy";

    std::string unsupported(const std::string& provider) { return "un-supported device cloud provider " + provider; }

} // namespace

// Gives empty text when config is no object or the key is missing or not a string, so callers
// cannot tell these cases from an empty value.
std::string config_text(const Json& config, std::string_view key)
{
    if (!config.is_object())
        return {};
    auto it = config.find(key);
    if (it == config.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

std::string basic_credential(const Json& config)
{
    auto user = encryption::decrypt_secret(config_text(config, "userName"));
    auto key = encryption::decrypt_secret(config_text(config, "accessKey"));
    // HTTP Basic joins user and key with a colon first and encodes the pair as a whole.
    return "Basic " + crypto::base64_encode(user + ":" + key);
}

std::string status_text(long status) { return "Failed with status: " + http::status_display(status); }

Json listing_reply(const http::Request& request)
{
    // Copied because the response callback is set here and the caller's request must stay
    // unchanged.
    http::Request req = request;
    long status = 0;
    // Stores the status outside the answer, so it is still known when perform() fails while
    // receiving the body. It stays 0 if no answer came. Returning false for an unsuccessful status
    // skips a body that would not be used.
    req.on_response = [&status](long s, std::optional<std::uint64_t>) {
        status = s;
        return http::is_success(s);
    };
    auto answer = http::perform(req);
    if (!answer) {
        // The answer arrived but its body could not be received: an empty list.
        if (http::is_success(status))
            return Json { { "data", "[]" } };
        return Json { { "error", answer.error() } };
    }
    if (!http::is_success(answer->status))
        return Json { { "error", status_text(answer->status) } };
    // The body travels as a string and is not parsed, which is why the empty list above is the
    // text "[]". The lossy conversion keeps invalid bytes out of the JSON string, which must be
    // UTF-8.
    return Json { { "data", utf8::lossy(answer->body) } };
}

std::string action_reply(const Result<http::Response>& answer)
{
    // A transport error is passed on as its own text; an answer with an unsuccessful status, such
    // as 404, becomes the "Failed with status" message.
    if (!answer)
        return answer.error();
    if (!http::is_success(answer->status))
        return status_text(answer->status);
    return {};
}

std::string action_reply(const http::Request& request)
{
    http::Request req = request;
    // The answer's body is never needed.
    req.on_response = [](long, std::optional<std::uint64_t>) { return false; };
    return action_reply(http::perform(req));
}

Result<UploadFile> prepare_upload(const std::string& file_path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path(file_path);
    (void)fs::status(path, ec);
    if (ec)
        return make_error("File " + file_path + " not found!");
    auto name = path.filename().string();
    // A path such as "dir/" has an empty file name, and "." or ".." would name a folder, so there
    // is nothing to call the upload.
    if (name.empty() || name == "." || name == "..")
        return make_error("File " + file_path + " has no file name");
    if (!utf8::is_valid(name))
        return make_error("File name of " + file_path + " is not valid UTF-8");
    // Opening a folder as a stream can succeed and fail only at the first read, so it is caught
    // here with a clear message.
    if (fs::is_directory(path, ec))
        return make_error("File " + file_path + " is a folder and cannot be read");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return make_error("File " + file_path + " cannot be opened");
    // Loads the whole file, so an upload needs at least its size in memory. Binary mode keeps the
    // bytes unchanged.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return make_error("File " + file_path + " cannot be read");
    return UploadFile { name, std::move(bytes) };
}

Json get_devices(const std::string& provider, const Json& config, const std::string& os)
{
    // os reaches PCloudy only; the BrowserStack listing is not narrowed by it.
    if (provider == browserstack)
        return browserstack_service::get_devices_from_browser_stack(config);
    if (provider == pcloudy)
        return pcloudy_service::get_devices_from_pcloudy(config, os);
    return Json { { "error", unsupported(provider) } };
}

Json get_apps(
    const std::string& mobile_os, const std::string& app_name, const std::string& provider, const Json& config)
{
    // BrowserStack can narrow the list by app name and system together, while PCloudy is given the
    // system alone.
    if (provider == browserstack)
        return browserstack_service::get_apps_from_browser_stack(config, app_name, mobile_os);
    if (provider == pcloudy)
        return pcloudy_service::get_apps_from_pcloudy(config, mobile_os);
    return Json { { "error", unsupported(provider) } };
}

std::string upload_app(const std::string& file_path, const std::string& mobile_os, const std::string& app_name,
    const std::string& app_version, const std::string& provider, const Json& config)
{
    // mobile_os is used for BrowserStack only and app_version for PCloudy only; the other
    // provider's value is dropped.
    if (provider == browserstack)
        return browserstack_service::upload_app_to_browser_stack(config, file_path, app_name, mobile_os);
    if (provider == pcloudy)
        return pcloudy_service::upload_app_to_pcloudy(config, file_path, app_name, app_version);
    return unsupported(provider);
}

std::string delete_app(const std::string& provider, const Json& config, const Json& mobile_app)
{
    if (provider == browserstack)
        return browserstack_service::delete_app_in_browserstack(config, mobile_app);
    if (provider == pcloudy)
        return pcloudy_service::delete_app_in_pcloudy(config, mobile_app);
    // Must not be empty, since the caller would read that as a successful deletion.
    return unsupported(provider);
}

} // namespace kestrion::device_cloud
