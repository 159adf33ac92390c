/*
 * Keeps the sign-in token in an encrypted file whose key is derived from facts about this host and
 * user. The facts are joined in a fixed order and hashed into a key that is cached for the
 * process; saving seals JSON under it, and reading reverses that. If a fact changes between runs,
 * the key changes too, and the old file reads as no token. Details such as trimming and fallback
 * values are therefore part of the file's compatibility.
 */
#include "account/token_file.hpp"

#include "account/encryption.hpp"
#include "support/dirs.hpp"
#include "support/os_release.hpp"
#include "support/private_file.hpp"
#include "support/settings.hpp"
#include "support/utf8.hpp"

#include <openssl/hmac.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace kestrion {

namespace {

    namespace fs = std::filesystem;

    constexpr const char* kTokenFileName = ".qzp-settings.dat";

    // An empty file gives empty text, which differs from the nullopt of a file that cannot be
    // opened or read.
    std::optional<std::string> read_whole(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream buf;
        buf << in.rdbuf();
        if (in.bad())
            return std::nullopt;
        return buf.str();
    }

    std::string trim(std::string_view s)
    {
        auto b = s.find_first_not_of(" \t\r\n\f\v");
        if (b == std::string_view::npos)
            return {};
        // For " ab " the first and last kept positions are 1 and 2, so the length is 2 - 1 + 1 =
        // 2.
        return std::string(s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1));
    }

    std::vector<std::string> lines_of(const std::string& path)
    {
        std::vector<std::string> out;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }

    // The first vendor_id line decides, with the text after its last colon; without such a line
    // the fact is empty, which is not an error.
    std::string processor_vendor(const std::vector<std::string>& cpuinfo)
    {
        for (auto& line : cpuinfo) {
            if (!line.starts_with("vendor_id"))
                continue;
            auto colon = line.rfind(':');
            return colon == std::string::npos ? std::string() : trim(std::string_view(line).substr(colon + 1));
        }
        return {};
    }

    // Counts distinct package/core pairs, so hardware threads of one core count once: four
    // processors in package 0 with core ids 0, 1, 0, 1 give "2". Records lacking either id are
    // counted by processor number instead.
    std::string physical_cores(const std::string& cpuinfo_path)
    {
        std::ifstream in(cpuinfo_path);
        if (!in)
            return "2";
        std::set<std::string> cores;
        std::string processor, package, core, line;
        auto flush = [&] {
            if (!package.empty() && !core.empty())
                cores.insert("core " + package + "/" + core);
            else if (!processor.empty())
                cores.insert("processor " + processor);
            processor.clear();
            package.clear();
            core.clear();
        };
        auto value = [](const std::string& l) {
            auto colon = l.find(':');
            return colon == std::string::npos ? std::string() : trim(std::string_view(l).substr(colon + 1));
        };
        while (std::getline(in, line)) {
            if (trim(line).empty())
                flush();
            else if (line.starts_with("processor"))
                processor = value(line);
            else if (line.starts_with("physical id"))
                package = value(line);
            else if (line.starts_with("core id"))
                core = value(line);
        }
        // The last record may not be followed by a blank line. If it was, the fields are already
        // clear and this adds nothing.
        flush();
        return std::to_string(cores.size());
    }

    // Looks up the effective user, so running under another one yields another machine key. The
    // name points into buf and is copied before buf goes away.
    std::string user_name()
    {
        std::vector<char> buf(16384);
        passwd pw {};
        passwd* found = nullptr;
        if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
            return "unknown";
        std::string name = found->pw_name;
        return utf8::is_valid(name) ? name : "unknown";
    }

    std::string system_text(const HostFactSources& src)
    {
        // lsb-release has the same KEY=value form. Every quote is dropped, not just outer ones: the
        // machine key depends on this text, so it must not change.
        auto os = os_release::read_file(src.os_release);
        auto lsb = os_release::read_file(src.lsb_release);
        // The lsb value is used only when the os-release key is absent. VERSION_ID="1.2" and
        // NAME="Example OS" give "Linux 1.2 Example OS".
        auto pick = [&](std::string_view os_key, std::string_view lsb_key) {
            auto v = os_release::raw_value(os, os_key);
            if (!v)
                v = os_release::raw_value(lsb, lsb_key);
            std::string out = v.value_or("");
            std::erase(out, '"');
            return out;
        };
        return "Linux " + pick("VERSION_ID", "DISTRIB_RELEASE") + " " + pick("NAME", "DISTRIB_ID");
    }

} // namespace

Result<std::string> read_host_facts(const HostFactSources& src)
{
    std::error_code ec;
    std::string id_path;
    // The choice rests on existence alone: if the D-Bus file exists but cannot be read, the call
    // fails and does not try the other file.
    if (fs::exists(src.dbus_machine_id, ec))
        id_path = src.dbus_machine_id;
    else if (fs::exists(src.etc_machine_id, ec))
        id_path = src.etc_machine_id;
    else
        return make_error("Could not find the files containing the System ID");
    auto machine_id = read_whole(id_path);
    // EIO stands in when errno is zero, so the message does not report success.
    if (!machine_id)
        return make_error(std::strerror(errno ? errno : EIO));

    // The buffer is zeroed and its last byte is withheld from gethostname, so even a name that
    // fills the rest stays terminated.
    char host[256 + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return make_error("Could not retrieve Host Name");

    // Order and exact bytes matter, including a newline at the end of the machine id: any change
    // here makes existing token files undecipherable.
    std::string facts = *machine_id;
    facts += processor_vendor(lines_of(src.cpuinfo));
    facts += std::string(host);
    facts += user_name();
    facts += physical_cores(src.cpuinfo);
    facts += system_text(src);
    return facts;
}

// The 16 digest bytes become 32 characters, for example 0xA7 as "a7". The hex text itself, not the
// raw digest, is then used as the 32-byte cipher key.
std::string machine_key(std::string_view facts, std::string_view hmac_key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_md5(), hmac_key.data(), static_cast<int>(hmac_key.size()),
        reinterpret_cast<const unsigned char*>(facts.data()), facts.size(), digest, &len);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

Result<std::string> get_encryption_key()
{
    auto facts = TRY(read_host_facts());
    return machine_key(facts, Settings::get().text("machineKeyHmacKey"));
}

Result<std::string> ENCRYPTION_KEY()
{
    // Derived once; concurrent first users wait for it. Never replaced afterwards.
    static const Result<std::string> key = get_encryption_key();
    return key;
}

std::optional<std::string> token_file_path()
{
    auto dir = dirs::app_cache_dir();
    if (!dir)
        return std::nullopt;
    return *dir + "/" + kTokenFileName;
}

// Accepts any JSON value, since the stored token need not be an object.
std::string token_member(const Json& token, const char* name)
{
    if (!token.is_object())
        return {};
    auto it = token.find(name);
    return it != token.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every failure looks the same to callers, namely {}; the file is left in place.
Json read_token()
{
    auto path = token_file_path();
    if (!path)
        return Json::object();
    auto bytes = read_whole(*path);
    if (!bytes)
        return Json::object();
    auto key = ENCRYPTION_KEY();
    if (!key)
        return Json::object();
    auto text = encryption::decrypt(crypto::Bytes(bytes->begin(), bytes->end()), *key);
    if (text.empty())
        return Json::object();
    auto value = parse_json(text);
    return value.is_discarded() ? Json::object() : value;
}

Result<void> save_token(const Json& token)
{
    auto path = token_file_path();
    if (!path)
        return make_error("Could not determine the cache directory");
    // The key is obtained and the token sealed before the disk is touched, so a key failure leaves
    // the earlier file as it was.
    auto key = TRY(ENCRYPTION_KEY());
    auto sealed = encryption::encrypt(dump_json(token, 2), key);
    if (!ensure_private_dir(fs::path(*path).parent_path().string()))
        return make_error("Error creating cache directory!");
    return write_private_file(*path, std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()));
}

void remove_token()
{
    auto path = token_file_path();
    if (!path)
        return;
    // With the error_code a missing file or a failed removal neither throws nor is reported.
    std::error_code ec;
    fs::remove(*path, ec);
}

} // namespace kestrion
