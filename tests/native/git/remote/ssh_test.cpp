/*
 * Checks authentication and push over real SSH, with keys from the stored credentials, from an
 * agent or with a user name from a credential helper. The server is shared by the whole program,
 * so set-up gives each test its own served repository and a local clone whose origin points there.
 * Tests then choose a key with keys() and look at the JSON reply of check() or of a push.
 */
#include "remote_fixture.hpp"

#include "git/credentials.hpp"
#include "git/gitutils_remote.hpp"

#include <atomic>

namespace kestrion::test {
namespace {

    // "github" in the path picks the provider for the authentication check.
    class GitSsh : public RemoteTest {
    protected:
        void SetUp() override
        {
            RemoteTest::SetUp();
            m_ssh = ssh_remote();
            // The skip returns from SetUp, so nothing below runs with a null m_ssh.
            if (!m_ssh)
                GTEST_SKIP() << "SSH remote unavailable: " << SshRemote::skip_reason().value_or("?");
            // The served repositories outlive a test, so the counter keeps their names apart:
            // "github-r0.git", "github-r1.git" and so on.
            static std::atomic<int> counter { 0 };
            m_name = "github-r" + std::to_string(counter++) + ".git";
            make_bare(m_ssh->repo_path(m_name));
            // Has to come after make_bare, which creates the files as the user running the tests.
            m_ssh->give_to_git();
            m_ssh->trust_in(GitTest::root() / "home");
            // The served repositories belong to the git user; the test's own git may read them.
            write_file(GitTest::root() / "home/.gitconfig", "[safe]\n\tdirectory = *\n");
            m_clone = local_with_origin("clone", m_ssh->url(m_name));
        }
        void keys(const std::string& name, const std::string& passphrase = "")
        {
            store("p1",
                { .public_key_file = m_ssh->key(name + ".pub"),
                    .private_key_file = m_ssh->key(name),
                    .passphrase = passphrase });
        }
        Json check() { return parse(git::check_auth("p1", m_clone.string())); }
        SshRemote* m_ssh = nullptr;
        std::string m_name;
        fs::path m_clone;
    };

    TEST_F(GitSsh, KeyFromMemory)
    {
        keys("good");
        EXPECT_EQ(git::check_auth("p1", m_clone.string()),
            R"({"code":0,"message":"Git Authentication Success","data":{"versionControlProvider":"github","type":"ssh"}})");
        keys("locked", "horse battery");
        EXPECT_EQ(check()["code"], 0);
        // This key was never added to authorized_keys, so the server turns it down.
        keys("other");
        Json rejected = check();
        EXPECT_EQ(rejected["code"], -1);
        EXPECT_NE(rejected["message"].get<std::string>().find("class=Ssh"), std::string::npos) << rejected;
    }

    TEST_F(GitSsh, AgentAfterARejectedKey)
    {
        // The base set-up clears this variable. No key is stored yet, so the agent, which holds
        // the good key, is the only source.
        setenv("SSH_AUTH_SOCK", m_ssh->agent_sock().c_str(), 1);
        EXPECT_EQ(check()["code"], 0) << "agent alone";
        keys("other");
        EXPECT_EQ(check()["code"], 0) << "agent after the rejected key";
        // The same stored key without the agent must fail, which proves that the agent made the
        // previous check succeed.
        unsetenv("SSH_AUTH_SOCK");
        EXPECT_EQ(check()["code"], -1);
    }

    TEST_F(GitSsh, UnknownHostKeyIsRefused)
    {
        keys("good");
        // Set-up had recorded the host key here. With the record gone, even an accepted user key
        // must not lead to a connection.
        fs::remove(GitTest::root() / "home/.ssh/known_hosts");
        Json reply = check();
        EXPECT_EQ(reply["code"], -1) << reply;
    }

    TEST_F(GitSsh, PushAndRejection)
    {
        keys("good");
        // Reads the served directory directly, so the git command needs no SSH key. The refspec
        // creates the origin/main that the checkout starts from.
        git(m_clone, { "fetch", "-q", "file://" + m_ssh->repo_path(m_name).string(), "main:refs/remotes/origin/main" });
        git(m_clone, { "checkout", "-q", "-B", "topic", "origin/main" });
        commit_file(m_clone, "t.txt", "t\n", "topic work");
        EXPECT_EQ(git::push_changes("p1", m_clone.string(), "topic"), R"({"code":0,"message":"Push Complete"})");
        EXPECT_EQ(rev(m_ssh->repo_path(m_name), "refs/heads/topic"), rev(m_clone, "topic"));
        EXPECT_EQ(parse(git::find_current_branch(m_clone.string()))["data"]["hasUpstream"], true);

        fs::path hook = m_ssh->repo_path(m_name) / "hooks/pre-receive";
        write_file(hook, "#!/bin/sh\nexit 1\n");
        fs::permissions(hook, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The hook was written by the test's user, and others may execute but not read it. A shell
        // script must be readable to run, so the git user has to own it.
        m_ssh->give_to_git();
        commit_file(m_clone, "t.txt", "t2\n", "more topic work");
        EXPECT_EQ(git::push_changes("p1", m_clone.string(), "topic"),
            R"({"code":-1,"message":"refs/heads/topic: pre-receive hook declined"})");
    }

    TEST_F(GitSsh, CredentialHelperGivesTheUserName)
    {
        // No user in the URL: libgit2 asks for a user name first, which the helper supplies.
        std::string url = m_ssh->url(m_name);
        url.replace(url.find("git@"), 4, "");
        git(m_clone, { "remote", "set-url", "origin", url });
        std::string stored = m_ssh->url(m_name);
        // The helper's entry names the user "git" with a placeholder password; the login itself
        // still rests on the key stored below.
        stored.replace(stored.find("git@"), 4, "git:unused@");
        write_file(GitTest::root() / "helper-store", stored + "\n");
        git(m_clone, { "config", "credential.helper", "store --file=" + (GitTest::root() / "helper-store").string() });
        keys("good");
        EXPECT_EQ(check()["code"], 0) << check();
    }

} // namespace
} // namespace kestrion::test
