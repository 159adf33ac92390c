/*
 * Runs a real git repository through listing, staging, unstaging and discarding of changes. Tests
 * build a repository with the fixture, change files on disk, then call the code through the two
 * helpers and compare its JSON replies. Effects on the index are confirmed by asking git for the
 * staged names, effects on disk by reading the files back. init_repo leaves a committed a.txt
 * behind unless told to make no commit, and the tests build on that file.
 */
#include "git_fixture.hpp"

namespace kestrion::test {
namespace {

    class GitStatus : public GitTest {
    protected:
        Json status(const fs::path& repo) { return parse(git::get_repo_status(repo.string()).value()); }
        std::string modify(const fs::path& repo, const std::string& path, const std::string& action)
        {
            return git::modify_file_status(repo.string(), path, action);
        }
    };

    TEST_F(GitStatus, ReportsEachChangedPath)
    {
        auto repo = init_repo("r");
        commit_file(repo, "gone.txt", "g\n", "second");
        EXPECT_EQ(dump_json(status(repo)), "[]");

        write_file(repo / "a.txt", "staged\n");
        git(repo, { "add", "a.txt" });
        // Editing after the add makes a.txt differ twice, index from commit and disk from index,
        // so its entry below carries two codes while the others carry one.
        write_file(repo / "a.txt", "edited again\n");
        write_file(repo / "dir/new.txt", "n\n");
        write_file(repo / ".gitignore", "*.log\n");
        write_file(repo / "x.log", "ignored\n");
        fs::remove(repo / "gone.txt");
        EXPECT_EQ(
            dump_json(status(repo)), R"([{".gitignore":[8]},{"a.txt":[2,9]},{"dir/new.txt":[8]},{"gone.txt":[10]}])");
    }

    TEST_F(GitStatus, StageUnstageAndUnknownAction)
    {
        auto repo = init_repo("r");
        write_file(repo / "a.txt", "changed\n");
        write_file(repo / "b.txt", "new\n");

        // Action names are case-sensitive, and a refused one must leave the index as it was.
        EXPECT_EQ(modify(repo, "a.txt", "Stage"), R"({"code":-1,"message":"unknown action"})");
        EXPECT_EQ(git(repo, { "diff", "--cached", "--name-only" }), "");

        // A path that matches nothing still counts as success and stages nothing.
        EXPECT_EQ(modify(repo, "nomatch*", "stage"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(modify(repo, "a.txt", "stage"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(git(repo, { "diff", "--cached", "--name-only" }), "a.txt\n");
        EXPECT_EQ(modify(repo, ".", "stage"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(git(repo, { "diff", "--cached", "--name-only" }), "a.txt\nb.txt\n");

        EXPECT_EQ(modify(repo, "a.txt", "unstage"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(git(repo, { "diff", "--cached", "--name-only" }), "b.txt\n");
        EXPECT_EQ(modify(repo, ".", "unstage"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(git(repo, { "diff", "--cached", "--name-only" }), "");
        // Unstaging resets the index only, so the edit on disk survives.
        EXPECT_EQ(read_file(repo / "a.txt"), "changed\n");

        // Staging a deletion removes the entry.
        fs::remove(repo / "a.txt");
        EXPECT_EQ(parse(modify(repo, "a.txt", "stage"))["code"], 0);
        EXPECT_EQ(git(repo, { "diff", "--cached", "--name-status" }), "D\ta.txt\n");
    }

    TEST_F(GitStatus, UnstageWithoutCommits)
    {
        // Without a commit there is no HEAD tree to reset to, so unstaging has to drop the index
        // entry, and n.txt is untracked again.
        auto repo = init_repo("r", false);
        write_file(repo / "n.txt", "n\n");
        git(repo, { "add", "n.txt" });
        EXPECT_EQ(modify(repo, "n.txt", "unstage"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(dump_json(status(repo)), R"([{"n.txt":[8]}])");
    }

    TEST_F(GitStatus, UnstageWithUnreadableHead)
    {
        auto repo = init_repo("r");
        // Git forbids two dots in a row in a ref name, so HEAD cannot be resolved. This must be an
        // error, unlike the branch without commits above.
        write_file(repo / ".git/HEAD", "ref: refs/heads/bad..name\n");
        EXPECT_EQ(modify(repo, "a.txt", "unstage"), R"({"code":-1,"message":"Unable to resolve HEAD"})");
    }

    TEST_F(GitStatus, DiscardOnePathOrAll)
    {
        auto repo = init_repo("r");
        commit_file(repo, "a1.txt", "a1\n", "a1");
        // Read as a pattern, a[1].txt would match a1.txt and not itself, so this pair of files
        // shows which reading is used.
        commit_file(repo, "a[1].txt", "bracket\n", "bracket");
        commit_file(repo, "b.txt", "b\n", "b");
        write_file(repo / "a1.txt", "a1 edited\n");
        write_file(repo / "a[1].txt", "bracket edited\n");
        write_file(repo / "a.txt", "edited\n");
        fs::remove(repo / "b.txt");
        write_file(repo / "untracked.txt", "u\n");

        // Globbing is off: "a[1].txt" names that one file, never a1.txt.
        EXPECT_EQ(modify(repo, "a[1].txt", "discard"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(read_file(repo / "a[1].txt"), "bracket\n");
        EXPECT_EQ(read_file(repo / "a1.txt"), "a1 edited\n");
        EXPECT_EQ(read_file(repo / "a.txt"), "edited\n");

        // Restores tracked files, the deleted b.txt included, and leaves untracked ones alone.
        EXPECT_EQ(modify(repo, ".", "discard"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(read_file(repo / "a1.txt"), "a1\n");
        EXPECT_EQ(read_file(repo / "a.txt"), "one\n");
        EXPECT_EQ(read_file(repo / "b.txt"), "b\n");
        EXPECT_EQ(read_file(repo / "untracked.txt"), "u\n");

        // The length 7 keeps the embedded NUL and the b behind it. Without it the string would end
        // at a.txt, a valid path.
        std::string with_nul("a.txt\0b", 7);
        EXPECT_EQ(parse(modify(repo, with_nul, "discard"))["code"], -1);
    }

} // namespace
} // namespace kestrion::test
