/*
 * Sends authenticated REST calls to a Jira site: one creates an issue from the caller's JSON, the
 * other posts a file to an existing issue. Creation takes the new id from the answer and hands it
 * to the upload, so a log is attached only after its issue has been requested. Site and credential
 * are read from the settings for each request.
 */
#include "account/jira_client.hpp"

#include "support/http_client.hpp"
#include "support/settings.hpp"

#include <filesystem>
#include <fstream>

namespace kestrion::jira_client {

namespace {

    // The setting must already hold the encoded form that Basic authentication expects; only the
    // scheme is added here.
    std::string authorization() { return "Basic " + Settings::get().text("jiraCredential"); }

    Result<std::string> address(const std::string& path)
    {
        return http::resolve_url(Settings::get().text("jiraSite"), path);
    }

} // namespace

Json create_jira_ticket(const Json& data, const std::string& log_file)
{
    auto url = address("/rest/api/3/issue");
    if (!url)
        return Json::object();
    http::Request req;
    req.method = "POST";
    req.url = *url;
    req.headers = { { "Authorization", authorization() }, { "Accept", "application/json" },
        { "Content-type", "application/json" } };
    req.body = dump_json(data);
    auto answer = http::perform(req);
    if (!answer)
        return Json::object();
    auto doc = parse_json(answer->body);
    if (doc.is_discarded())
        return Json::object();
    // A JSON answer without a text id leaves this empty, so the result is {id: "", upload: "na"},
    // or upload "false" when a log was given.
    std::string id;
    if (doc.is_object() && doc.contains("id") && doc["id"].is_string())
        id = doc["id"].get<std::string>();
    std::string upload = "na";
    if (!log_file.empty())
        upload = upload_attachment(id, log_file) ? "true" : "false";
    return Json { { "id", id }, { "upload", upload } };
}

bool upload_attachment(const std::string& issue_id, const std::string& file_path)
{
    // Without an issue there is nothing to attach to; a request to ".../issue//attachments"
    // would only be refused.
    if (issue_id.empty())
        return false;
    // On Linux a directory can be opened as a stream and fails only on reading, so it is ruled out
    // first; the error_code keeps the test from throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(file_path, ec))
        return false;
    std::ifstream in(file_path, std::ios::binary);
    if (!in)
        return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    auto url = address("/rest/api/3/issue/" + http::encode_path_segment(issue_id) + "/attachments");
    if (!url)
        return false;
    http::Request req;
    req.method = "POST";
    req.url = *url;
    // Jira refuses attachment posts that lack this token header.
    req.headers = { { "Authorization", authorization() }, { "X-Atlassian-Token", "no-check" } };
    req.form = { { "file", std::move(content), std::string("debug_logs.txt"), std::string("text/plain") } };
    req.on_response = [](long, std::optional<std::uint64_t>) { return false; };
    auto answer = http::perform(req);
    return answer && answer->status == 200;
}

} // namespace kestrion::jira_client
