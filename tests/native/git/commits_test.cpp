/*
 * Checks commit creation, the history listing and the list of commits not yet pushed. Repositories
 * are prepared with the git CLI, and results are compared with what the CLI reports or with fixed
 * dates and messages. Both listings carry each commit as a string of JSON inside the outer JSON,
 * so a record has to be parsed a second time before its fields can be read.
 */
#include "git_fixture.hpp"

namespace kestrion::test {
namespace {

    class GitCommits : public GitTest {
    protected:
        // Unpacks such a list, failing the test if an element is an object instead of a string,
        // and keeps its order.
        static std::vector<Json> records(const Json& texts)
        {
            std::vector<Json> out;
            for (const auto& t : texts) {
                EXPECT_TRUE(t.is_string());
                out.push_back(parse(t.get<std::string>()));
            }
            return out;
        }
    };

    TEST_F(GitCommits, FirstCommitThenNext)
    {
        auto repo = init_repo("r", false);
        write_file(repo / "a.txt", "a\n");
        git(repo, { "add", "a.txt" });
        EXPECT_EQ(git::create_commit(repo.string(), "initial"), R"({"code":0,"message":"Success"})");
        // The empty field between the bars is the parent list: the first commit has none. Author
        // name and committer email come from the repository's own config.
        EXPECT_EQ(git(repo, { "log", "--format=%s|%P|%an|%ce", "main" }), "initial||Test User|test@example.com\n");

        std::string first = rev(repo, "HEAD");
        // Nothing staged still makes a commit.
        EXPECT_EQ(parse(git::create_commit(repo.string(), "empty"))["code"], 0);
        EXPECT_EQ(rev(repo, "HEAD^"), first);
        // The same tree id on both commits proves that the second one changed no file.
        EXPECT_EQ(rev(repo, "HEAD^{tree}"), rev(repo, "HEAD^^{tree}"));
    }

    TEST_F(GitCommits, MissingIdentityIsNotFound)
    {
        // Built by hand because init_repo would set the identity that has to be missing here.
        auto repo = root() / "noid";
        fs::create_directories(repo);
        git(repo, { "init", "-q", "-b", "main" });
        auto reply = parse(git::create_commit(repo.string(), "x"));
        // 1 is the NotFound kind, not the raw libgit2 code -3.
        EXPECT_EQ(reply["code"], 1);
        EXPECT_EQ(reply["message"], "config value 'user.name' was not found");
        // Verifying HEAD fails, so no commit was left behind.
        EXPECT_EQ(git_raw(repo, { "rev-parse", "--verify", "-q", "HEAD" }).exit_code, 1);
    }

    TEST_F(GitCommits, HistoryRecords)
    {
        auto repo = init_repo("r", false);
        // A repository without commits is a success with an empty list, not an error.
        EXPECT_EQ(git::get_commit_history(repo.string()).value(), R"({"commit_logs":[]})");

        // Fixed dates make the output predictable, and the child git inherits them through the
        // environment. 23:30 at +05:00 is 18:30 UTC, the time expected in the record below.
        setenv("GIT_AUTHOR_DATE", "2024-03-05T23:30:00+05:00", 1);
        setenv("GIT_COMMITTER_DATE", "2024-03-05T23:30:00+05:00", 1);
        write_file(repo / "a.txt", "a\n");
        git(repo, { "add", "a.txt" });
        // verbatim stops git from tidying the message, so the blanks are really stored and the
        // expected "Fix" comes from the library's trimming.
        git(repo, { "commit", "-q", "--cleanup=verbatim", "-m", "  Fix\n\n" });
        setenv("GIT_AUTHOR_DATE", "2024-03-06T10:00:00+00:00", 1);
        setenv("GIT_COMMITTER_DATE", "2024-03-06T10:00:00+00:00", 1);
        git(repo, { "commit", "-q", "--allow-empty", "-m", "Title\n\nbody one\nbody two" });
        setenv("GIT_AUTHOR_DATE", "2024-03-07T10:00:00+00:00", 1);
        setenv("GIT_COMMITTER_DATE", "2024-03-07T10:00:00+00:00", 1);
        git(repo,
            { "commit", "-q", "--allow-empty", "--cleanup=verbatim", "-m", "Quote \" back \\ tab\t bell\x07 é 🎉" });
        // Later tests in this process would otherwise commit with these dates.
        unsetenv("GIT_AUTHOR_DATE");
        unsetenv("GIT_COMMITTER_DATE");

        auto text = git::get_commit_history(repo.string()).value();
        auto history = parse(text);
        // Written as text: byte for byte the dump of the values it holds, each record included.
        EXPECT_EQ(text, dump_json(history));
        for (const auto& record : history["commit_logs"])
            EXPECT_EQ(record.get<std::string>(), dump_json(parse(record.get<std::string>())));
        auto list = records(history["commit_logs"]);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0]["commit_message"], "Quote \" back \\ tab\t bell\x07 é 🎉");
        // Removing the newest record shifts the rest: list[0] is now the Title commit and list[1]
        // the oldest one, HEAD~2.
        list.erase(list.begin());
        EXPECT_EQ(dump_json(list[1]),
            dump_json(Json { { "commit_id", rev(repo, "HEAD~2") }, { "commit_message", "Fix" },
                { "commit_author", "Test User" }, { "commit_time", "2024-03-05 18:30:00 UTC" } }));
        EXPECT_EQ(list[0]["commit_message"], "Title\n\nbody one\nbody two");
        EXPECT_EQ(list[0]["commit_time"], "2024-03-06 10:00:00 UTC");
    }

    TEST_F(GitCommits, OutgoingCommits)
    {
        auto [bare, clone] = remote_and_clone();
        // Right after cloning, main and its upstream are the same commit, so nothing is outgoing.
        EXPECT_EQ(git::get_outgoing_commits(clone.string(), "main"), R"({"code":0,"message":"success","data":[]})");
        commit_file(clone, "b.txt", "b\n", "two");
        commit_file(clone, "c.txt", "c\n", "three");
        auto reply = parse(git::get_outgoing_commits(clone.string(), "main"));
        EXPECT_EQ(reply["code"], 0);
        auto list = records(reply["data"]);
        ASSERT_EQ(list.size(), 2u);
        // Newest first: the commit made last heads the list.
        EXPECT_EQ(list[0]["commit_message"], "three");
        EXPECT_EQ(list[1]["commit_message"], "two");

        // A branch made from a local one gets no upstream, so there is nothing to compare with,
        // although its commits are the same as main's.
        git(clone, { "branch", "loose" });
        EXPECT_EQ(git::get_outgoing_commits(clone.string(), "loose"),
            R"({"code":1,"message":"Remote upstream branch not found"})");
        EXPECT_EQ(parse(git::get_outgoing_commits(clone.string(), "nosuch"))["code"], 1);
    }

} // namespace
} // namespace kestrion::test
