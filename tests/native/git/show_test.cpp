/*
 * Covers two ways to read a file's text: from HEAD, the index or the working tree of one
 * repository, and from a branch of origin after a fetch. The first group puts different text in
 * each place, so a reply shows which one was read. The second uses a bare remote with two clones,
 * where one clone pushes commits that the other can only get by fetching.
 */
#include "git_fixture.hpp"
#include "support/runtime.hpp"

namespace kestrion::test {
namespace {

    class GitShow : public GitTest {
    protected:
        Json show(const fs::path& repo, const std::string& path, const std::string& option)
        {
            return parse(git::git_show(repo.string(), path, option));
        }
        // For success replies only; an error reply has no "data" and is checked by its code.
        static std::string content(const Json& reply) { return reply["data"]["fileContent"].get<std::string>(); }
    };

    TEST_F(GitShow, HeadIndexAndWorkingTree)
    {
        auto repo = init_repo("r");
        // Leaves three versions of a.txt: "one" in HEAD, "staged" in the index and "working" on
        // disk. The file fresh.txt exists on disk alone.
        write_file(repo / "a.txt", "staged\n");
        git(repo, { "add", "a.txt" });
        write_file(repo / "a.txt", "working\n");
        write_file(repo / "fresh.txt", "fresh\n");

        EXPECT_EQ(git::git_show(repo.string(), "a.txt", "H"),
            R"({"code":0,"message":"success","data":{"fileContent":"one\n"}})");
        EXPECT_EQ(content(show(repo, "a.txt", "I")), "staged\n");
        // The working-tree option is given an absolute path here, while "H" and "I" take one
        // relative to the repository.
        EXPECT_EQ(content(show(repo, (repo / "a.txt").string(), "W")), "working\n");
        // A path missing from HEAD or the index is a success with empty text, so a new file can be
        // shown against nothing.
        EXPECT_EQ(content(show(repo, "fresh.txt", "H")), "");
        EXPECT_EQ(content(show(repo, "fresh.txt", "I")), "");
        EXPECT_EQ(git::git_show(repo.string(), "a.txt", "HEAD"), R"({"code":-1,"message":"unknown error"})");

        // In the working tree a missing file is an error instead.
        auto gone = show(repo, (repo / "gone.txt").string(), "W");
        EXPECT_EQ(gone["code"], -1);
        EXPECT_FALSE(gone.contains("data"));

        // These two bytes are not valid UTF-8, so the content cannot be returned as JSON text.
        write_file(repo / "bin.dat", std::string("\xff\xfe", 2));
        git(repo, { "add", "bin.dat" });
        EXPECT_EQ(show(repo, "bin.dat", "I")["code"], -1);

        // Without a first commit there is no HEAD to read, which also counts as empty text.
        auto unborn = init_repo("unborn", false);
        EXPECT_EQ(content(show(unborn, "a.txt", "H")), "");
    }

    class GitFileFromBranch : public GitTest {
    protected:
        Runtime m_runtime { 1, 1 };
        Result<std::string> read(const fs::path& repo, const std::string& branch, const std::string& path)
        {
            return git::get_file_from_branch(m_runtime, git::no_remote_auth(), "proj", repo.string(), branch, path);
        }
    };

    TEST_F(GitFileFromBranch, FetchesThenReadsTheRemoteTrackingBranch)
    {
        auto [bare, clone] = remote_and_clone();
        auto other = clone_of(bare, "other");
        commit_file(other, "a.txt", "remote change\n", "upstream");
        fs::create_directories(other / "folder");
        commit_file(other, "folder/f.txt", "f\n", "folder");
        git(other, { "push", "-q", "origin", "main" });

        // The fetch brings origin/main up to date before the read.
        EXPECT_EQ(read(clone, "main", "a.txt").value(), "remote change\n");
        EXPECT_EQ(rev(clone, "origin/main"), rev(other, "HEAD"));
        // A name that already starts with "origin/" must not get the prefix twice.
        EXPECT_EQ(read(clone, "origin/main", "a.txt").value(), "remote change\n");
        // A missing path gives empty text, but a path that names a folder is an error.
        EXPECT_EQ(read(clone, "main", "missing.txt").value(), "");
        EXPECT_EQ(read(clone, "main", "folder").error(), "Object is not a file");

        auto nobranch = read(clone, "nosuch", "a.txt");
        ASSERT_FALSE(nobranch);
        EXPECT_TRUE(nobranch.error().starts_with("Failed to find branch 'origin/nosuch': ")) << nobranch.error();

        auto noopen = read(root() / "missing", "main", "a.txt");
        EXPECT_TRUE(noopen.error().starts_with("Failed to open repository: ")) << noopen.error();
    }

    TEST_F(GitFileFromBranch, WithoutOriginReadsLocalState)
    {
        auto [bare, clone] = remote_and_clone();
        // The rename also moves the tracking refs to upstream/, so origin/main is put back by
        // hand. With no remote called origin to fetch from, the read must still work from that
        // local ref.
        git(clone, { "remote", "rename", "origin", "upstream" });
        git(clone, { "update-ref", "refs/remotes/origin/main", "HEAD" });
        EXPECT_EQ(read(clone, "main", "a.txt").value(), "one\n");
        git(clone, { "update-ref", "-d", "refs/remotes/origin/main" });
        EXPECT_TRUE(read(clone, "main", "a.txt").error().starts_with("Failed to find branch 'origin/main'"));
    }

    TEST_F(GitFileFromBranch, DiffOfTwoBranches)
    {
        auto [bare, clone] = remote_and_clone();
        git(clone, { "checkout", "-q", "-b", "feature" });
        commit_file(clone, "only.txt", "head side\n", "feature");
        git(clone, { "push", "-q", "origin", "feature" });

        // The first branch fills "head" and the second "base". The file was committed on feature
        // alone, so its base side is empty.
        auto diff = git::get_diff_from_branch_file(
            m_runtime, git::no_remote_auth(), "proj", clone.string(), "feature", "main", "only.txt");
        ASSERT_TRUE(diff) << diff.error();
        EXPECT_EQ(dump_json(*diff), R"({"head":"head side\n","base":""})");
        auto bad = git::get_diff_from_branch_file(
            m_runtime, git::no_remote_auth(), "proj", clone.string(), "feature", "nosuch", "only.txt");
        EXPECT_TRUE(bad.error().starts_with("Failed to find branch 'origin/nosuch'"));
    }

} // namespace
} // namespace kestrion::test
