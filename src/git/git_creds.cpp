/*
 * Keeps git login data as one JSON object per project and picks the file it lives in. Readers and
 * writers both take their path from get_auth_file, which turns away ids that could lead out of the
 * data folder. Readers may land on the shared file, while the writers force the project's own
 * path, so the shared file is only read here. Storing loads the old object, changes the members
 * given and writes the whole object back.
 */
#include "git/git_creds.hpp"

#include "account/encryption.hpp"
#include "git/gitutils.hpp"
#include "git/gitutils_frame.hpp"
#include "support/dirs.hpp"
#include "support/private_file.hpp"
#include "support/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion::git {

namespace fs = std::filesystem;

namespace {

    std::optional<std::string> read_text_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (in.bad())
            return std::nullopt;
        return text;
    }

    // A key file's text; unreadable or not text gives the empty text.
    std::string read_key_file(const std::string& path)
    {
        std::error_code ec;
        // A directory can open as a stream on some platforms and fail only when read, so it is
        // turned away first.
        if (fs::is_directory(path, ec))
            return {};
        auto text = read_text_file(path);
        if (!text || !utf8::is_valid(*text))
            return {};
        return *text;
    }

    // Blank text counts as absent, so a field of spaces can't replace a stored value.
    bool given(const std::optional<std::string>& v) { return v && !trim_unicode_space(*v).empty(); }

} // namespace

bool valid_project_id(const std::string& proj_id)
{
    if (proj_id.empty())
        return false;
    // The explicit length 3 keeps the NUL in the set; without it the string would end after the
    // backslash.
    if (proj_id.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    return proj_id.find("..") == std::string::npos;
}

std::optional<std::string> get_auth_file(const std::string& proj_id, bool force)
{
    if (!valid_project_id(proj_id))
        return std::nullopt;
    std::string dir = dirs::app_data_dir();
    if (dir.empty())
        return std::nullopt;
    fs::path project = fs::path(dir) / (proj_id + "__gitconfig.json");
    fs::path shared = fs::path(dir) / "gitconfig.json";
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as the project's file.
    // When the lookup itself fails, an unforced call gets the shared path.
    if (fs::symlink_status(project, ec).type() != fs::file_type::not_found && !ec)
        return project.string();
    if (force)
        return project.string();
    return shared.string();
}

Json read_cred_object(const std::string& proj_id)
{
    auto path = get_auth_file(proj_id, false);
    if (!path)
        return Json::object();
    auto text = read_text_file(*path);
    if (!text)
        return Json::object();
    Json value = parse_json(*text);
    if (value.is_discarded() || !value.is_object())
        return Json::object();
    return value;
}

Json store_creds(const std::string& proj_id, const CredsInput& in)
{
    static constexpr const char* kFailed = "Git Credentials addition Failed";
    auto path = get_auth_file(proj_id, true);
    if (!path)
        return reply_json(-1, kFailed);
    Json creds = Json::object();
    // Starting from the stored object keeps members this call doesn't set. Text that is not a JSON
    // object ends the call before anything is written.
    if (auto text = read_text_file(*path)) {
        creds = parse_json(*text);
        if (creds.is_discarded() || !creds.is_object())
            return reply_json(-1, kFailed);
    }
    using encryption::encrypt_secret;
    if (given(in.username) && given(in.password)) {
        creds["password"] = encrypt_secret(trim_unicode_space(*in.password));
        creds["username"] = *in.username;
    }
    if (given(in.public_key_file) && given(in.private_key_file)) {
        // Written even when no passphrase came in, so a new key pair does not inherit the old
        // pair's passphrase.
        creds["passphrase"] = encrypt_secret(trim_unicode_space(in.passphrase.value_or("")));
        std::string private_key = read_key_file(*in.private_key_file);
        std::string public_key = read_key_file(*in.public_key_file);
        creds["public_key"] = trim_unicode_space(public_key);
        creds["private_key"] = encrypt_secret(trim_unicode_space(private_key));
    }
    if (given(in.api_token))
        creds["api_token"] = encrypt_secret(trim_unicode_space(*in.api_token));
    if (in.project_id && !in.project_id->empty())
        creds["project_id"] = *in.project_id;
    if (!write_private_file(*path, dump_json(creds)))
        return reply_json(-1, kFailed);
    return reply_json(0, "Git Credentials added Successfully");
}

Json reset_creds(const std::string& proj_id)
{
    // The file is emptied, not removed: while it exists, get_auth_file picks it, so a reset
    // project does not fall back to the shared credentials.
    auto path = get_auth_file(proj_id, true);
    if (!path || !write_private_file(*path, "{}"))
        return reply_json(-1, "Git Credentials deletion Failed");
    return reply_json(0, "Git Credentials deleted Successfully");
}

Json read_git_creds(const std::string& proj_id) { return read_cred_object(proj_id); }

} // namespace kestrion::git
