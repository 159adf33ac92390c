#include "git_fixture.hpp"

namespace kestrion::test {
namespace {

    class GitPull : public GitTest {
    protected:
        void SetUp() override
        {
            GitTest::SetUp();
            auto r = remote_and_clone();
            m_bare = r.bare;
            m_clone = r.clone;
            m_other = clone_of(m_bare, "other");
        }
        std::string pull(const std::string& branch = "main")
        {
            return git::pull_changes(git::no_remote_auth(), "proj", m_clone.string(), branch);
        }
        void push_from_other(const std::string& path, const std::string& content)
        {
            commit_file(m_other, path, content, "other: " + path);
            git(m_other, { "push", "-q", "origin", "main" });
        }
        fs::path m_bare, m_clone, m_other;
    };

    TEST_F(GitPull, UpToDateChangesNothing)
    {
        std::string head = rev(m_clone, "HEAD");
        EXPECT_EQ(pull(), R"({"code":0,"message":"All branches are upto date"})");
        EXPECT_EQ(rev(m_clone, "HEAD"), head);
        EXPECT_EQ(git(m_clone, { "status", "--porcelain" }), "");
    }

    TEST_F(GitPull, FastForward)
    {
        git(m_clone, { "branch", "side" });
        std::string side = rev(m_clone, "side");
        push_from_other("b.txt", "b\n");
        EXPECT_EQ(pull(), R"({"code":0,"message":"Updated branch by Fast-forward"})");
        EXPECT_EQ(rev(m_clone, "main"), rev(m_other, "HEAD"));
        EXPECT_EQ(git(m_clone, { "symbolic-ref", "HEAD" }), "refs/heads/main\n");
        EXPECT_EQ(read_file(m_clone / "b.txt"), "b\n");
        EXPECT_EQ(rev(m_clone, "side"), side);
        EXPECT_EQ(git(m_clone, { "log", "-g", "-1", "--format=%gs", "refs/heads/main" }), "Fast-forwarded main\n");
        EXPECT_EQ(git(m_clone, { "status", "--porcelain" }), "");
    }

    TEST_F(GitPull, FastForwardKeepsUncommittedWork)
    {
        push_from_other("a.txt", "remote edit\n");
        std::string head = rev(m_clone, "HEAD");
        write_file(m_clone / "a.txt", "my edit\n");
        auto reply = parse(pull());
        EXPECT_EQ(reply["code"], 11);
        EXPECT_EQ(read_file(m_clone / "a.txt"), "my edit\n");
        EXPECT_EQ(rev(m_clone, "HEAD"), head);

        // Changes the fetched commit does not touch survive the fast-forward.
        git(m_clone, { "checkout", "-q", "--", "a.txt" });
        git(m_clone, { "reset", "-q", "--hard", head });
        commit_file(m_other, "c.txt", "c\n", "more");
        git(m_other, { "push", "-q", "origin", "main" });
        write_file(m_clone / "mine.txt", "untracked\n");
        write_file(m_clone / "staged.txt", "staged\n");
        git(m_clone, { "add", "staged.txt" });
        EXPECT_EQ(parse(pull())["message"], "Updated branch by Fast-forward");
        EXPECT_EQ(read_file(m_clone / "mine.txt"), "untracked\n");
        EXPECT_EQ(git(m_clone, { "status", "--porcelain" }), "A  staged.txt\n?? mine.txt\n");
        EXPECT_EQ(read_file(m_clone / "c.txt"), "c\n");
    }

    TEST_F(GitPull, FastForwardOfABranchNotCheckedOut)
    {
        git(m_clone, { "checkout", "-q", "-b", "work" });
        git(m_clone, { "branch", "-q", "--set-upstream-to=origin/main", "main" });
        push_from_other("b.txt", "b\n");
        std::string work = rev(m_clone, "work");
        EXPECT_EQ(pull("main"), R"({"code":-1,"message":"Branch is not checked out"})");
        EXPECT_EQ(rev(m_clone, "work"), work);
        EXPECT_FALSE(fs::exists(m_clone / "b.txt"));
    }

    TEST_F(GitPull, ThreeWayMerge)
    {
        push_from_other("b.txt", "b\n");
        commit_file(m_clone, "c.txt", "c\n", "local");
        std::string local = rev(m_clone, "HEAD");
        EXPECT_EQ(pull(), R"({"code":0,"message":"Updated by 3-way merge"})");
        EXPECT_EQ(rev(m_clone, "HEAD^1"), local);
        EXPECT_EQ(rev(m_clone, "HEAD^2"), rev(m_other, "HEAD"));
        EXPECT_EQ(
            git(m_clone, { "log", "-1", "--format=%B" }), "Merge remote-tracking branch 'origin/main' into main\n");
        EXPECT_FALSE(fs::exists(m_clone / ".git/MERGE_HEAD"));
    }

    TEST_F(GitPull, MergeWithoutIdentityKeepsTheMergeState)
    {
        push_from_other("b.txt", "b\n");
        commit_file(m_clone, "c.txt", "c\n", "local");
        std::string local = rev(m_clone, "HEAD");
        git(m_clone, { "config", "--unset", "user.name" });
        EXPECT_EQ(pull(), R"({"code":1,"message":"config value 'user.name' was not found"})");
        EXPECT_EQ(rev(m_clone, "HEAD"), local);
        EXPECT_TRUE(fs::exists(m_clone / ".git/MERGE_HEAD"));
        EXPECT_EQ(parse(git::abort_merge(m_clone.string()))["code"], 0);
    }

    TEST_F(GitPull, ConflictThenContinue)
    {
        push_from_other("a.txt", "theirs\n");
        commit_file(m_clone, "a.txt", "ours\n", "local");
        std::string local = rev(m_clone, "HEAD");
        EXPECT_EQ(pull(),
            R"({"code":-2,"message":"Conflicts found","data":{"conflict":[{"path":"a.txt"}],)"
            R"("commitMessage":"Merge remote-tracking branch 'origin/main' into main"}})");
        EXPECT_TRUE(fs::exists(m_clone / ".git/MERGE_HEAD"));
        EXPECT_EQ(dump_json(parse(git::get_repo_status(m_clone.string()).value())), R"([{"a.txt":[16]}])");
        EXPECT_EQ(parse(git::git_show(m_clone.string(), "a.txt", "I"))["data"]["fileContent"], "");

        // Still conflicted: the tree cannot be written and the merge stays.
        auto early = parse(git::continue_merge(m_clone.string(), "m"));
        EXPECT_NE(early["code"], 0);
        EXPECT_TRUE(fs::exists(m_clone / ".git/MERGE_HEAD"));

        write_file(m_clone / "a.txt", "resolved\n");
        EXPECT_EQ(parse(git::modify_file_status(m_clone.string(), "a.txt", "stage"))["code"], 0);
        EXPECT_EQ(git::continue_merge(m_clone.string(), "Merge remote-tracking branch 'origin/main' into main"),
            R"({"code":0,"message":"All Conflicts are resolved in the file"})");
        EXPECT_EQ(rev(m_clone, "HEAD^1"), local);
        EXPECT_EQ(rev(m_clone, "HEAD^2"), rev(m_other, "HEAD"));
        EXPECT_FALSE(fs::exists(m_clone / ".git/MERGE_HEAD"));
        EXPECT_EQ(
            git::continue_merge(m_clone.string(), "again"), R"({"code":-1,"message":"Unable to resolve MERGE_HEAD"})");
    }

    TEST_F(GitPull, ConflictThenAbort)
    {
        push_from_other("a.txt", "theirs\n");
        commit_file(m_clone, "a.txt", "ours\n", "local");
        EXPECT_EQ(parse(pull())["code"], -2);
        EXPECT_EQ(git::abort_merge(m_clone.string()), R"({"code":0,"message":"Abort Success"})");
        EXPECT_EQ(read_file(m_clone / "a.txt"), "ours\n");
        EXPECT_FALSE(fs::exists(m_clone / ".git/MERGE_HEAD"));
        EXPECT_EQ(git(m_clone, { "status", "--porcelain" }), "");
        EXPECT_EQ(git::abort_merge(m_clone.string()), R"({"code":0,"message":"Abort Success"})");

        auto unborn = init_repo("unborn", false);
        EXPECT_EQ(git::abort_merge(unborn.string()), R"({"code":-1,"message":"Unable to resolve HEAD"})");
    }

    TEST_F(GitPull, MergeRefusesToOverwriteLocalChanges)
    {
        push_from_other("a.txt", "theirs\n");
        commit_file(m_clone, "c.txt", "c\n", "local");
        write_file(m_clone / "a.txt", "dirty\n");
        EXPECT_EQ(pull(), R"({"code":-1,"message":"Unknown Merge Error"})");
        EXPECT_EQ(read_file(m_clone / "a.txt"), "dirty\n");
        EXPECT_FALSE(fs::exists(m_clone / ".git/MERGE_HEAD"));
    }

    TEST_F(GitPull, FailuresBeforeTheFetch)
    {
        git(m_clone, { "branch", "loose" });
        EXPECT_EQ(parse(pull("loose"))["code"], 1);
        EXPECT_EQ(parse(pull("nosuch"))["code"], 1);
        git(m_clone, { "remote", "rename", "origin", "upstream" });
        EXPECT_EQ(pull(), R"({"code":-1,"message":"Default Remote origin not found"})");
    }

    TEST_F(GitPull, FetchFailureIsReported)
    {
        git(m_clone, { "remote", "set-url", "origin", "file://" + (root() / "gone.git").string() });
        auto reply = parse(pull());
        EXPECT_NE(reply["code"], 0);
        EXPECT_FALSE(reply["message"].get<std::string>().empty());
    }

} // namespace
} // namespace kestrion::test
