/*
 * Checks repository discovery, branch listing, current branch, checkout and branch creation
 * against real repositories. Each test builds its state with the git CLI through the fixture,
 * calls the library function, then asks the CLI or the working files whether HEAD, refs, index and
 * contents are as expected. Many replies are compared as whole text, so key order and exact
 * wording are part of what is checked; the others are parsed and judged by their code.
 */
#include "git_fixture.hpp"

namespace kestrion::test {
namespace {

    class GitBranches : public GitTest { };

    TEST_F(GitBranches, FindGitRepo)
    {
        auto repo = init_repo("r");
        fs::create_directories(repo / "deep/er");
        // The search climbs from a nested folder to the repository and answers with the .git
        // folder and a trailing slash.
        EXPECT_EQ(git::find_git_repo((repo / "deep/er").string()), (repo / ".git").string() + "/");
        fs::create_directories(root() / "outside");
        // The temp folder itself is not inside a repository.
        EXPECT_EQ(git::find_git_repo((root() / "outside").string()), "");
        // A path that does not exist gives the same empty answer as one outside a repository.
        EXPECT_EQ(git::find_git_repo((root() / "no/such/dir").string()), "");
    }

    TEST_F(GitBranches, ListsLocalAndRemoteBranches)
    {
        auto plain = init_repo("plain");
        git(plain, { "branch", "feature" });
        auto lists = parse(git::get_repo_branches(plain.string()).value());
        // Comparing the dump rather than the values also fixes the order of the keys and of the
        // names.
        EXPECT_EQ(dump_json(lists), R"({"local_branches":["feature","main"],"remote_branches":[]})");

        auto [bare, clone] = remote_and_clone();
        lists = parse(git::get_repo_branches(clone.string()).value());
        EXPECT_EQ(lists["local_branches"], Json({ "main" }));
        // git clone records the remote's default branch as origin/HEAD, so it is listed next to
        // the real branch.
        EXPECT_EQ(lists["remote_branches"], Json({ "origin/HEAD", "origin/main" }));
    }

    TEST_F(GitBranches, CurrentBranch)
    {
        auto unborn = init_repo("unborn", false);
        // The repository was made with main as its first branch, yet the reply expected before any
        // commit says master. Its message is also spelled differently from the one for a branch
        // with commits, so the two texts can't be merged.
        EXPECT_EQ(git::find_current_branch(unborn.string()),
            R"({"code":0,"message":"Current Branch Found","data":{"branch":"master","hasUpstream":false}})");

        auto local = init_repo("local");
        EXPECT_EQ(git::find_current_branch(local.string()),
            R"({"code":0,"message":"Current Branch FOund","data":{"branch":"main","hasUpstream":false}})");

        auto [bare, clone] = remote_and_clone();
        EXPECT_EQ(git::find_current_branch(clone.string()),
            R"({"code":0,"message":"Current Branch FOund","data":{"branch":"main","hasUpstream":true}})");

        // Without a branch under HEAD the reply is a failure, and the data key is absent rather
        // than null.
        git(local, { "checkout", "-q", "--detach" });
        auto detached = parse(git::find_current_branch(local.string()));
        EXPECT_EQ(detached["code"], 1);
        EXPECT_FALSE(detached.contains("data"));
    }

    TEST_F(GitBranches, CheckoutLocalAndRemote)
    {
        auto [bare, clone] = remote_and_clone();
        // The branch is made and pushed from a second clone, so the first one knows it after the
        // fetch as origin/feature and has no local feature.
        auto other = clone_of(bare, "other");
        git(other, { "checkout", "-q", "-b", "feature" });
        commit_file(other, "f.txt", "feature\n", "feature work");
        git(other, { "push", "-q", "origin", "feature" });
        git(clone, { "fetch", "-q" });

        EXPECT_EQ(git::checkout_branch(clone.string(), "origin/feature", "remote"),
            R"({"code":0,"message":"Successfully Checked out"})");
        EXPECT_EQ(read_file(clone / "f.txt"), "feature\n");
        // rev-parse prints the bare word HEAD when it is detached: a remote checkout lands on the
        // commit, and the next line shows that no local branch was made for it.
        EXPECT_EQ(git(clone, { "rev-parse", "--abbrev-ref", "HEAD" }), "HEAD\n");
        EXPECT_FALSE(git_raw(clone, { "rev-parse", "--verify", "-q", "refs/heads/feature" }).exit_code == 0);

        EXPECT_EQ(parse(git::checkout_branch(clone.string(), "main", "local"))["code"], 0);
        EXPECT_EQ(git(clone, { "symbolic-ref", "HEAD" }), "refs/heads/main\n");
        // f.txt exists on feature but not on main, so its absence shows that the working files
        // followed HEAD.
        EXPECT_FALSE(fs::exists(clone / "f.txt"));

        // "Remote" is not "remote": a local branch origin/feature does not exist.
        auto reply = parse(git::checkout_branch(clone.string(), "origin/feature", "Remote"));
        // -3 is libgit2's not-found code; the failed lookup must leave both HEAD and the working
        // files alone.
        EXPECT_EQ(reply["code"], -3);
        EXPECT_EQ(git(clone, { "symbolic-ref", "HEAD" }), "refs/heads/main\n");
        EXPECT_FALSE(fs::exists(clone / "f.txt"));

        EXPECT_EQ(parse(git::checkout_branch(clone.string(), "nosuch", "local"))["code"], -3);
    }

    TEST_F(GitBranches, CheckoutRefusesToOverwriteLocalChanges)
    {
        auto repo = init_repo("r");
        git(repo, { "checkout", "-q", "-b", "other" });
        // Makes a.txt differ between main and other, so the edit made below on main stands in the
        // way of the checkout.
        commit_file(repo, "a.txt", "two\n", "change");
        git(repo, { "checkout", "-q", "main" });
        write_file(repo / "a.txt", "local edit\n");
        write_file(repo / "keep.txt", "untracked\n");

        auto reply = parse(git::checkout_branch(repo.string(), "other", "local"));
        // -13 is libgit2's conflict code. The checks after it show that nothing moved halfway:
        // file, HEAD and index are as before.
        EXPECT_EQ(reply["code"], -13);
        EXPECT_FALSE(reply["message"].get<std::string>().empty());
        EXPECT_EQ(read_file(repo / "a.txt"), "local edit\n");
        EXPECT_EQ(git(repo, { "symbolic-ref", "HEAD" }), "refs/heads/main\n");
        EXPECT_EQ(git(repo, { "diff", "--cached", "--name-only" }), "");

        // A change to a file both sides share travels along.
        git(repo, { "checkout", "-q", "--", "a.txt" });
        commit_file(repo, "b.txt", "b\n", "b on main");
        // Branching after b.txt is committed puts main and third on the same commit, so the
        // checkout has no reason to rewrite the edited file.
        git(repo, { "checkout", "-q", "-b", "third" });
        git(repo, { "checkout", "-q", "main" });
        write_file(repo / "b.txt", "edited b\n");
        EXPECT_EQ(parse(git::checkout_branch(repo.string(), "third", "local"))["code"], 0);
        EXPECT_EQ(read_file(repo / "b.txt"), "edited b\n");
        EXPECT_EQ(read_file(repo / "keep.txt"), "untracked\n");
    }

    TEST_F(GitBranches, CreateBranch)
    {
        auto repo = init_repo("r");
        EXPECT_EQ(git::create_branch(repo.string(), "topic"), R"({"code":0,"message":"Branch created successfully"})");
        // The new branch starts at the commit HEAD is on, and creating it does not switch to it.
        EXPECT_EQ(rev(repo, "topic"), rev(repo, "main"));
        EXPECT_EQ(git(repo, { "symbolic-ref", "HEAD" }), "refs/heads/main\n");

        git(repo, { "checkout", "-q", "topic" });
        commit_file(repo, "t.txt", "t\n", "topic work");
        std::string topic = rev(repo, "topic");
        git(repo, { "checkout", "-q", "main" });
        // topic is now one commit ahead of main, so a create that overwrote it would move it back;
        // the unchanged id below rules that out.
        auto exists = parse(git::create_branch(repo.string(), "topic"));
        EXPECT_EQ(exists["code"], -4);
        EXPECT_EQ(rev(repo, "topic"), topic);

        // Two dots in a row are not allowed in a ref name, which gives libgit2's invalid-spec
        // code, -12.
        EXPECT_EQ(parse(git::create_branch(repo.string(), "bad..name"))["code"], -12);
        auto unborn = init_repo("unborn", false);
        // Before the first commit there is nothing for a branch to point at, hence -9, the
        // unborn-branch code.
        EXPECT_EQ(parse(git::create_branch(unborn.string(), "x"))["code"], -9);
    }

} // namespace
} // namespace kestrion::test
