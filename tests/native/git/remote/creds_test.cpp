#include "remote_fixture.hpp"

#include "account/encryption.hpp"

#include <sys/stat.h>

namespace kestrion::test {
namespace {

    using encryption::decrypt_secret;
    using encryption::encrypt_secret;

    class GitCreds : public RemoteTest {
    protected:
        fs::path project_file(const std::string& id = "p1") const { return data_dir() / (id + "__gitconfig.json"); }
        fs::path shared_file() const { return data_dir() / "gitconfig.json"; }
        Json file_json(const fs::path& p) const { return parse_json(read_file(p)); }
    };

    TEST_F(GitCreds, StoreSetsOnlyTheMembersGiven)
    {
        write_file(root() / "id.pub", "  ssh-ed25519 AAAA key  \n");
        write_file(root() / "id", "\n-----BEGIN KEY-----\nabc\n-----END KEY-----\n");
        std::string pub = (root() / "id.pub").string();
        std::string priv = (root() / "id").string();
        struct Case {
            const char* name;
            git::CredsInput in;
            Json expected; // members after decrypting the protected ones
        };
        std::vector<Case> cases = {
            { "user and password trimmed, user kept", { .username = " bob ", .password = "  pw \t" },
                { { "password", "pw" }, { "username", " bob " } } },
            { "user of spaces stores nothing", { .username = "   ", .password = "pw" }, Json::object() },
            { "password missing stores nothing", { .username = "bob" }, Json::object() },
            { "public key alone stores nothing", { .public_key_file = pub, .passphrase = "x" }, Json::object() },
            { "keys with passphrase", { .public_key_file = pub, .private_key_file = priv, .passphrase = " pass " },
                { { "passphrase", "pass" }, { "public_key", "ssh-ed25519 AAAA key" },
                    { "private_key", "-----BEGIN KEY-----\nabc\n-----END KEY-----" } } },
            { "missing key files store empty texts",
                { .public_key_file = (root() / "none.pub").string(), .private_key_file = (root() / "none").string() },
                { { "passphrase", "" }, { "public_key", "" }, { "private_key", "" } } },
            { "token trimmed, project id kept", { .api_token = " tok ", .project_id = " " },
                { { "api_token", "tok" }, { "project_id", " " } } },
            { "token of spaces stores nothing", { .api_token = "  " }, Json::object() },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(
                git::reset_creds("p1"), parse_json(R"({"code":0,"message":"Git Credentials deleted Successfully"})"));
            EXPECT_EQ(store("p1", c.in), parse_json(R"({"code":0,"message":"Git Credentials added Successfully"})"));
            Json stored = file_json(project_file());
            ASSERT_TRUE(stored.is_object());
            Json plain = Json::object();
            for (auto& [k, v] : stored.items()) {
                bool secret = k == "password" || k == "passphrase" || k == "private_key" || k == "api_token";
                if (secret)
                    EXPECT_NE(v.get<std::string>(), decrypt_secret(v.get<std::string>())) << k << " stored in clear";
                plain[k] = secret ? decrypt_secret(v.get<std::string>()) : v.get<std::string>();
            }
            EXPECT_EQ(plain, c.expected);
        }
    }

    TEST_F(GitCreds, StoreMergesAndKeepsOtherMembers)
    {
        write_file(project_file(), R"({"extra":{"x":1},"username":"old","password":"p"})");
        store("p1", { .api_token = "tok" });
        Json stored = file_json(project_file());
        EXPECT_EQ(read_file(project_file()).find(' '), std::string::npos);
        EXPECT_EQ(stored["extra"], parse_json(R"({"x":1})"));
        EXPECT_EQ(stored["username"], "old");
        EXPECT_EQ(decrypt_secret(stored["api_token"].get<std::string>()), "tok");
        std::vector<std::string> keys;
        for (auto& [k, v] : stored.items())
            keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string> { "extra", "username", "password", "api_token" }));
    }

    TEST_F(GitCreds, SharedFileIsOnlyAFallbackForReaders)
    {
        write_file(shared_file(), R"({"username":"shared","password":"x"})");
        EXPECT_EQ(git::read_git_creds("p1"), parse_json(R"({"username":"shared","password":"x"})"));
        store("p1", { .api_token = "tok" });
        Json own = git::read_git_creds("p1");
        EXPECT_FALSE(own.contains("username"));
        EXPECT_TRUE(own.contains("api_token"));
        EXPECT_EQ(read_file(shared_file()), R"({"username":"shared","password":"x"})");

        // Reset leaves an empty file of its own, so the shared one stays out of reach.
        write_file(shared_file(), R"({"username":"shared","password":"x"})");
        git::reset_creds("p2");
        EXPECT_EQ(read_file(project_file("p2")), "{}");
        EXPECT_EQ(git::read_git_creds("p2"), Json::object());
    }

    TEST_F(GitCreds, InvalidFilesReadEmptyAndAreNotOverwritten)
    {
        for (const char* text : { "[]", "not json", "\"text\"" }) {
            SCOPED_TRACE(text);
            write_file(project_file(), text);
            EXPECT_EQ(git::read_git_creds("p1"), Json::object());
            EXPECT_EQ(store("p1", { .api_token = "t" }),
                parse_json(R"({"code":-1,"message":"Git Credentials addition Failed"})"));
            EXPECT_EQ(read_file(project_file()), text);
        }
    }

    TEST_F(GitCreds, ProjectIdMustBeOnePathSegment)
    {
        write_file(shared_file(), R"({"username":"shared"})");
        for (const std::string& id :
            std::vector<std::string> { "", "../p", "a/b", "a\\b", "..", std::string("a\0b", 3) }) {
            SCOPED_TRACE(id);
            EXPECT_EQ(store(id, { .api_token = "t" })["code"], -1);
            EXPECT_EQ(git::reset_creds(id), parse_json(R"({"code":-1,"message":"Git Credentials deletion Failed"})"));
            EXPECT_EQ(git::read_git_creds(id), Json::object());
        }
        EXPECT_FALSE(fs::exists(data_dir().parent_path() / "p__gitconfig.json"));
    }

    TEST_F(GitCreds, FileIsPrivateAndWrittenWhole)
    {
        fs::remove_all(data_dir());
        store("p1", { .username = "u", .password = "p" });
        struct stat st { };
        ASSERT_EQ(stat(project_file().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(data_dir().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(data_dir()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { "p1__gitconfig.json" });
    }

    TEST_F(GitCreds, WriteFailureIsReported)
    {
        fs::remove_all(data_dir());
        write_file(data_dir(), "a file where the folder should be");
        EXPECT_EQ(store("p1", { .api_token = "t" })["code"], -1);
        EXPECT_EQ(git::reset_creds("p1")["code"], -1);
    }

} // namespace
} // namespace kestrion::test
