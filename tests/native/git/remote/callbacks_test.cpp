#include "remote_fixture.hpp"

#include "account/encryption.hpp"
#include "git/credentials.hpp"

#include "git/gitutils_frame.hpp"

#include <fmt/format.h>
#include <git2/sys/credential.h>

namespace kestrion::test {
namespace {

    using git::CredentialState;

    constexpr unsigned kKey = GIT_CREDENTIAL_SSH_KEY;
    constexpr unsigned kMemory = GIT_CREDENTIAL_SSH_MEMORY;
    constexpr unsigned kUserPass = GIT_CREDENTIAL_USERPASS_PLAINTEXT;
    constexpr unsigned kUser = GIT_CREDENTIAL_USERNAME;

    class GitCallbacks : public RemoteTest {
    protected:
        void SetUp() override
        {
            RemoteTest::SetUp();
            m_repo_dir = init_repo("repo");
            auto repo = git::open_repository(m_repo_dir.string());
            ASSERT_TRUE(repo);
            m_repo = std::move(*repo);
        }
        // Makes the callbacks for the stored file and returns the kind of each successive offer.
        std::vector<std::string> offers(const Json& creds, const std::vector<unsigned>& allowed)
        {
            write_file(data_dir() / "p1__gitconfig.json", dump_json(creds));
            git_remote_callbacks cb = GIT_REMOTE_CALLBACKS_INIT;
            auto state = git::create_callbacks(cb, "p1", m_repo.get(), "https://example.org/r.git");
            EXPECT_EQ(cb.certificate_check, nullptr);
            EXPECT_EQ(cb.push_update_reference, nullptr);
            std::vector<std::string> kinds;
            for (unsigned a : allowed) {
                git_credential* cred = nullptr;
                if (cb.credentials(&cred, "https://example.org/r.git", nullptr, a, cb.payload) < 0 || !cred) {
                    kinds.push_back("error");
                    continue;
                }
                kinds.push_back(describe(cred));
                git_credential_free(cred);
            }
            return kinds;
        }
        static std::string describe(git_credential* cred)
        {
            switch (cred->credtype) {
            case GIT_CREDENTIAL_SSH_MEMORY: {
                auto* k = reinterpret_cast<git_credential_ssh_key*>(cred);
                return fmt::format("memory {} [{}] [{}] {}", k->username, k->publickey ? k->publickey : "",
                    k->privatekey ? k->privatekey : "",
                    k->passphrase ? "[" + std::string(k->passphrase) + "]" : "none");
            }
            case GIT_CREDENTIAL_SSH_KEY:
                return fmt::format("agent {}", reinterpret_cast<git_credential_ssh_key*>(cred)->username);
            case GIT_CREDENTIAL_USERPASS_PLAINTEXT: {
                auto* u = reinterpret_cast<git_credential_userpass_plaintext*>(cred);
                return fmt::format("userpass {}:{}", u->username, u->password);
            }
            case GIT_CREDENTIAL_USERNAME:
                return fmt::format("username {}", reinterpret_cast<git_credential_username*>(cred)->username);
            case GIT_CREDENTIAL_DEFAULT:
                return "default";
            default:
                return "other";
            }
        }
        fs::path m_repo_dir;
        git::Repository m_repo;
    };

    TEST_F(GitCallbacks, OfferOrder)
    {
        using encryption::encrypt_secret;
        Json keys = { { "public_key", "ssh-ed25519 PUB" }, { "private_key", encrypt_secret("PRIV") },
            { "passphrase", encrypt_secret("") } };
        Json keys_pass
            = { { "public_key", "P" }, { "private_key", "CLEAR KEY" }, { "passphrase", encrypt_secret("pp") } };
        Json no_pass = { { "public_key", "P" }, { "private_key", encrypt_secret("K") } };
        Json user = { { "username", " u " }, { "password", encrypt_secret("pw") } };
        struct Case {
            const char* name;
            Json creds;
            std::vector<unsigned> allowed;
            std::vector<std::string> expected;
        };
        std::vector<Case> cases = {
            { "key once, agent once, then default", keys, { kKey | kMemory, kKey | kMemory, kKey | kMemory },
                { "memory git [ssh-ed25519 PUB\n] [PRIV\n] []", "agent git", "default" } },
            { "without memory kind the agent comes first", keys, { kKey, kKey }, { "agent git", "default" } },
            { "key stored in clear is used unchanged", keys_pass, { kMemory },
                { "memory git [P\n] [CLEAR KEY\n] [pp]" } },
            { "no passphrase member: none passed", no_pass, { kMemory }, { "memory git [P\n] [K\n] none" } },
            { "public key alone is no key", { { "public_key", "P" } }, { kKey | kMemory }, { "agent git" } },
            { "user and password on every request", user, { kUserPass, kUserPass },
                { "userpass  u :pw", "userpass  u :pw" } },
            { "nothing stored: default", Json::object(), { kUserPass }, { "default" } },
            { "user without password falls to the helper", { { "username", "u" } }, { kUserPass | kUser },
                { "userpass helper:hpw" } },
            { "helper for a user name only", Json::object(), { kUser }, { "username helper" } },
        };
        git(m_repo_dir, { "config", "credential.helper", "store --file=" + (GitTest::root() / "store").string() });
        write_file(GitTest::root() / "store", "https://helper:hpw@example.org\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(offers(c.creds, c.allowed), c.expected);
        }
    }

    TEST_F(GitCallbacks, HelperWithoutAnswerIsAnError)
    {
        testing::internal::CaptureStdout();
        auto kinds = offers(Json::object(), { kUser | kUserPass });
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(kinds, std::vector<std::string> { "error" });
        EXPECT_EQ(out.front(), '"');
        EXPECT_NE(out.find("terminal prompts disabled"), std::string::npos) << out;
    }

} // namespace
} // namespace kestrion::test
