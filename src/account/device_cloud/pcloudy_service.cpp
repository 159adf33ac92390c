/*
 * Talks to pCloudy over HTTP: lists devices and drive files, uploads an app and deletes one. Each
 * command obtains a token from get_token and sends it in the request body, as JSON or, for the
 * upload, as a form field. Addresses come from get_api_url, which picks a base from the account's
 * data centre and joins the path to it. A failure before sending becomes the command's own reply,
 * an error object for listings and plain text for upload and delete; the answer itself is shaped
 * by listing_reply or action_reply.
 */
#include "account/device_cloud/pcloudy_service.hpp"

#include "account/device_cloud/mod.hpp"
#include "account/encryption.hpp"
#include "support/settings.hpp"

#include <fmt/format.h>

#include <array>

namespace kestrion::device_cloud::pcloudy_service {

namespace {

    constexpr std::string_view blanks = " \t\n\r\f\v";

    // Cuts blanks from both ends; a text of blanks alone gives the empty text, which upload_name
    // uses as its test for a missing version.
    std::string trimmed(const std::string& s)
    {
        auto first = s.find_first_not_of(blanks);
        if (first == std::string::npos)
            return {};
        auto last = s.find_last_not_of(blanks);
        return s.substr(first, last - first + 1);
    }

    // Matches the dataCenter text exactly, including case. Any other value, an absent one, or
    // "Private" without a string privateUrl ends at the India address.
    std::string base_address(const Json& config)
    {
        auto center = config_text(config, "dataCenter");
        const auto& settings = Settings::get();
        if (center == "Ind-West")
            return settings.text("pcloudyIndWestUrl");
        if (center == "USA")
            return settings.text("pcloudyUsaUrl");
        if (center == "Singapore")
            return settings.text("pcloudySingaporeUrl");
        if (center == "UAE")
            return settings.text("pcloudyUaeUrl");
        if (center == "Private" && config.is_object() && config.contains("privateUrl")
            && config["privateUrl"].is_string())
            return config["privateUrl"].get<std::string>();
        return settings.text("pcloudyIndiaUrl");
    }

    Result<http::Request> json_post(const Json& config, const std::string& path, const Json& body)
    {
        auto url = TRY(get_api_url(config, path));
        http::Request req;
        req.method = "POST";
        req.url = url;
        req.headers = { { "Content-Type", "application/json" } };
        req.body = dump_json(body);
        return req;
    }

} // namespace

Result<std::string> get_api_url(const Json& config, const std::string& path)
{
    auto base = base_address(config);
    // The base can come from the account's own privateUrl, so it is checked before a path is
    // joined to it; the error carries the rejected text.
    if (!http::is_absolute_url(base))
        return make_error("Invalid pCloudy address: " + base);
    return http::resolve_url(base, path);
}

Result<std::string> get_token(const Json& config)
{
    auto stored = config_text(config, "authToken");
    // A stored token short-circuits the function: it is decrypted and returned with no request to
    // the service.
    if (!stored.empty())
        return encryption::decrypt_secret(stored);
    auto url = TRY(get_api_url(config, "/api/access"));
    http::Request req;
    req.url = url;
    req.headers = { { "Authorization", basic_credential(config) }, { "Accept", "application/json" },
        { "Content-type", "application/json" } };
    req.on_response = [](long status, std::optional<std::uint64_t>) { return http::is_success(status); };
    auto answer = TRY(http::perform(req));
    // A refusal is not an error here but an empty token, so callers testing only the Result go on
    // and send it. Errors are left for an invalid address or a failed request.
    if (!http::is_success(answer.status))
        return std::string();
    auto doc = parse_json(answer.body);
    if (doc.is_object() && doc.contains("result") && doc["result"].is_object()) {
        const auto& result = doc["result"];
        if (result.contains("token") && result["token"].is_string())
            return result["token"].get<std::string>();
    }
    return std::string();
}

// For file "my.app.ipa", app "Shop" and version "2.1" the result is "Shop__v__2.1.ipa". The date
// is passed in, which keeps the function independent of the clock.
std::string upload_name(
    const std::string& app_name, const std::string& app_version, const std::string& file_name, const std::tm& today)
{
    static constexpr std::array<const char*, 12> months
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::string version = app_version;
    // Trimming only decides whether a version was given; a version such as " 2.1 " is used with
    // its blanks. For the date, tm_mday 5, tm_mon 2 and tm_year 125 give 05Mar2025, because tm
    // counts months from 0 and years from 1900.
    if (trimmed(app_version).empty())
        version = fmt::format(
            "{:02}{}{:04}", today.tm_mday, months[static_cast<std::size_t>(today.tm_mon) % 12], today.tm_year + 1900);
    auto dot = file_name.rfind('.');
    // Without a dot the whole file name serves as the extension, so "build" ends the result with
    // ".build".
    std::string extension = dot == std::string::npos ? file_name : file_name.substr(dot + 1);
    return app_name + "__v__" + version + "." + extension;
}

// Outer blanks are ignored but case is not: " ios " gives "ipa", while "iOS" gives "all".
std::string drive_filter(const std::string& mobile_os)
{
    auto os = trimmed(mobile_os);
    if (os == "android")
        return "apk";
    if (os == "ios")
        return "ipa";
    return "all";
}

Json get_devices_from_pcloudy(const Json& config, const std::string& os)
{
    auto token = get_token(config);
    if (!token)
        return Json { { "error", token.error() } };
    auto req = json_post(config, "/api/devices",
        Json { { "token", *token }, { "available_now", true }, { "duration", 30 }, { "platform", os } });
    if (!req)
        return Json { { "error", req.error() } };
    return listing_reply(*req);
}

Json get_apps_from_pcloudy(const Json& config, const std::string& mobile_os)
{
    auto token = get_token(config);
    if (!token)
        return Json { { "error", token.error() } };
    auto req = json_post(config, "/api/drive", Json { { "token", *token }, { "filter", drive_filter(mobile_os) } });
    if (!req)
        return Json { { "error", req.error() } };
    return listing_reply(*req);
}

std::string upload_app_to_pcloudy(
    const Json& config, const std::string& file_path, const std::string& app_name, const std::string& app_version)
{
    // The file is read before any network traffic, so an unreadable path is reported without
    // requesting a token.
    auto file = prepare_upload(file_path);
    if (!file)
        return file.error();
    std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    auto name = upload_name(app_name, app_version, file->file_name, today);
    auto url = get_api_url(config, "/api/upload_file");
    if (!url)
        return url.error();
    auto token = get_token(config);
    if (!token)
        return token.error();
    http::Request req;
    req.method = "POST";
    req.url = *url;
    req.timeout = upload_timeout;
    // The bytes are moved out of the prepared file, so nothing may read them from it afterwards.
    // The computed name goes with the file part, not as a separate field.
    req.form = {
        { "file", std::move(file->bytes), name, std::nullopt },
        { "token", *token, std::nullopt, std::nullopt },
        { "source_type", "raw", std::nullopt, std::nullopt },
        { "filter", "all", std::nullopt, std::nullopt },
    };
    return action_reply(req);
}

std::string delete_app_in_pcloudy(const Json& config, const Json& mobile_app)
{
    auto token = get_token(config);
    if (!token)
        return token.error();
    // config_text is applied to the app object here, so a missing or non-string fileName becomes
    // the empty text.
    std::string file_name = config_text(mobile_app, "fileName");
    auto req = json_post(config, "/api/delete_file",
        Json { { "token", *token }, { "filename", file_name }, { "filter", "ALL" }, { "dir", "data" } });
    if (!req)
        return req.error();
    return action_reply(*req);
}

} // namespace kestrion::device_cloud::pcloudy_service
