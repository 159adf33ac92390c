#include "remote_fixture.hpp"

#include "git/credentials.hpp"
#include "git/gitutils_remote.hpp"

#include <atomic>

namespace kestrion::test {
namespace {

    // Each test gets its own repository on the shared server; "github" in the path picks the
    // provider for the authentication check.
    class GitHttp : public RemoteTest {
    protected:
        void SetUp() override
        {
            RemoteTest::SetUp();
            static std::atomic<int> counter { 0 };
            m_name = "github/r" + std::to_string(counter++) + ".git";
            make_bare(http_remote().root() / m_name);
            m_clone = local_with_origin("clone", http_remote().url(m_name));
        }
        void login(const std::string& user, const std::string& password)
        {
            store("p1", { .username = user, .password = password });
        }
        fs::path bare() const { return http_remote().root() / m_name; }
        std::string m_name;
        fs::path m_clone;
    };

    TEST_F(GitHttp, CheckAuthWithRightAndWrongCredentials)
    {
        EXPECT_EQ(parse(git::check_auth("p1", m_clone.string()))["code"], -1) << "no credentials stored";

        login("alice", "wrong");
        Json wrong = parse(git::check_auth("p1", m_clone.string()));
        EXPECT_EQ(wrong["code"], -1);
        EXPECT_NE(wrong["message"].get<std::string>().find("class=Http"), std::string::npos) << wrong;
        EXPECT_EQ(wrong["data"], parse_json(R"({"versionControlProvider":"github","type":"ssh"})"));

        login("alice", "s3cret");
        EXPECT_EQ(git::check_auth("p1", m_clone.string()),
            R"({"code":0,"message":"Git Authentication Success","data":{"versionControlProvider":"github","type":"ssh"}})");
    }

    TEST_F(GitHttp, CheckAuthWithoutOriginOrOnAnotherHost)
    {
        git(m_clone, { "remote", "rename", "origin", "upstream" });
        EXPECT_EQ(git::check_auth("p1", m_clone.string()),
            R"({"code":-1,"message":"Default Remote origin not found","data":{"versionControlProvider":"unknown"}})");
        EXPECT_EQ(git::push_changes("p1", m_clone.string(), "main"),
            R"({"code":-1,"message":"Default Remote origin not found"})");

        git(m_clone, { "remote", "add", "origin", "https://example.org/team/repo.git" });
        EXPECT_EQ(git::check_auth("p1", m_clone.string()),
            R"({"code":-1,"message":"Unsupported version control provider","data":{"versionControlProvider":"unknown","type":"https"}})");
    }

    TEST_F(GitHttp, PushNewBranchRecordsItsUpstream)
    {
        login("alice", "s3cret");
        git(m_clone, { "checkout", "-q", "-b", "feature" });
        commit_file(m_clone, "f.txt", "feature\n", "feature work");
        EXPECT_EQ(parse(git::find_current_branch(m_clone.string()))["data"]["hasUpstream"], false);

        EXPECT_EQ(git::push_changes("p1", m_clone.string(), "feature"), R"({"code":0,"message":"Push Complete"})");
        EXPECT_EQ(rev(bare(), "refs/heads/feature"), rev(m_clone, "feature"));
        EXPECT_EQ(git(m_clone, { "config", "branch.feature.remote" }), "origin\n");
        EXPECT_EQ(git(m_clone, { "config", "branch.feature.merge" }), "refs/heads/feature\n");
        EXPECT_EQ(parse(git::find_current_branch(m_clone.string()))["data"]["hasUpstream"], true);

        // A second push keeps the recorded upstream.
        git(m_clone, { "config", "branch.feature.merge", "refs/heads/feature" });
        commit_file(m_clone, "f.txt", "more\n", "more work");
        EXPECT_EQ(git::push_changes("p1", m_clone.string(), "feature"), R"({"code":0,"message":"Push Complete"})");
        EXPECT_EQ(rev(bare(), "refs/heads/feature"), rev(m_clone, "feature"));
        EXPECT_EQ(parse(git::get_outgoing_commits(m_clone.string(), "feature"))["code"], 0);
    }

    TEST_F(GitHttp, PushFailures)
    {
        Json no_branch = parse(git::push_changes("p1", m_clone.string(), "nope"));
        EXPECT_EQ(no_branch["code"], 1);

        login("alice", "wrong");
        Json denied = parse(git::push_changes("p1", m_clone.string(), "main"));
        EXPECT_NE(denied["code"], 0);

        login("alice", "s3cret");
        write_file(bare() / "hooks/pre-receive", "#!/bin/sh\necho 'no pushes today' >&2\nexit 1\n");
        fs::permissions(bare() / "hooks/pre-receive", fs::perms::owner_all);
        git(m_clone, { "checkout", "-q", "-b", "refused" });
        commit_file(m_clone, "r.txt", "r\n", "refused work");
        EXPECT_EQ(git::push_changes("p1", m_clone.string(), "refused"),
            R"({"code":-1,"message":"refs/heads/refused: pre-receive hook declined"})");
        EXPECT_NE(git_raw(bare(), { "rev-parse", "--verify", "-q", "refs/heads/refused" }).exit_code, 0);
    }

    TEST_F(GitHttp, FetchesOfTheRepositoryCommandsUseTheStoredCredentials)
    {
        fs::path puller = clone_of(bare(), "puller");
        git(puller, { "remote", "set-url", "origin", http_remote().url(m_name) });
        fs::path other = clone_of(bare(), "other");
        commit_file(other, "a.txt", "remote edit\n", "edit");
        git(other, { "push", "-q", "origin", "main" });

        auto auth = git::project_remote_auth();
        EXPECT_NE(parse(git::pull_changes(auth, "p1", puller.string(), "main"))["code"], 0) << "no credentials";
        auto read = [&] { return git::read_file_from_branch(auth, "p1", m_clone.string(), "main", "a.txt"); };
        EXPECT_FALSE(read()) << "nothing fetched without credentials";

        login("alice", "s3cret");
        EXPECT_EQ(read().value_or("<error>"), "remote edit\n");
        EXPECT_EQ(git::pull_changes(auth, "p1", puller.string(), "main"),
            R"({"code":0,"message":"Updated branch by Fast-forward"})");
        EXPECT_EQ(read_file(puller / "a.txt"), "remote edit\n");
    }

} // namespace
} // namespace kestrion::test
