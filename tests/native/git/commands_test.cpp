/*
 * Sends eight git commands to the host in one run and checks the replies that come back. It covers
 * what the direct tests cannot: argument names, the split between a failed request and a value,
 * and whether a result arrives as text or as an object. The requests share one clone that tracks
 * its remote.
 */
#include "common/host.hpp"
#include "git_fixture.hpp"

namespace kestrion::test {
namespace {

    class GitCommandsOverHost : public GitTest { };

    // The registered bodies as the interface sees them through the dispatcher.
    TEST_F(GitCommandsOverHost, RepliesTravelAsTheirShapes)
    {
        auto [bare, clone] = remote_and_clone();
        std::string repo = clone.string();
        // Replies are looked up below by request id, so replies[4] answers the request with id 4.
        auto run = run_host({
            { { "id", 1 }, { "cmd", "find_current_branch" }, { "args", { { "repoPath", repo } } } },
            { { "id", 2 }, { "cmd", "checkout_branch" },
                { "args",
                    { { "projId", "p" }, { "repoPath", repo }, { "targetBranchName", "main" },
                        { "targetBranchType", "local" } } } },
            { { "id", 3 }, { "cmd", "get_repo_status" }, { "args", Json::object() } },
            { { "id", 4 }, { "cmd", "get_file_from_branch" },
                { "args",
                    { { "projId", "p" }, { "repoPath", repo }, { "branchName", "main" }, { "filePath", "a.txt" } } } },
            { { "id", 5 }, { "cmd", "get_diff_from_branch_file" },
                { "args",
                    { { "projId", "p" }, { "repoPath", repo }, { "head", "main" }, { "base", "main" },
                        { "filePath", "a.txt" } } } },
            { { "id", 6 }, { "cmd", "get_file_from_branch" },
                { "args",
                    { { "projId", "p" }, { "repoPath", repo }, { "branchName", "nosuch" },
                        { "filePath", "a.txt" } } } },
            { { "id", 7 }, { "cmd", "find_git_repo" }, { "args", { { "projPath", repo } } } },
            { { "id", 8 }, { "cmd", "get_repo_branches" },
                { "args", { { "repoPath", (root() / "missing").string() } } } },
        });
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // The value is a string that holds JSON, not a nested object, so it is compared as text.
        EXPECT_EQ(run.replies[1]["value"],
            R"({"code":0,"message":"Current Branch FOund","data":{"branch":"main","hasUpstream":true}})");
        EXPECT_EQ(run.replies[2]["value"], R"({"code":0,"message":"Successfully Checked out"})");
        // This request had no arguments at all; it fails by itself and the later ones are still
        // answered.
        EXPECT_EQ(run.replies[3]["ok"], false);
        EXPECT_EQ(run.replies[4]["value"], "one\n");
        // Here the value is a real object. Head and base name the same branch, so both sides hold
        // the same text.
        EXPECT_EQ(run.replies[5]["value"], Json({ { "head", "one\n" }, { "base", "one\n" } }));
        EXPECT_EQ(run.replies[6]["ok"], false);
        // The request said nosuch; the error shows that the name was looked up under origin/.
        EXPECT_TRUE(run.replies[6]["error"].get<std::string>().starts_with("Failed to find branch 'origin/nosuch': "));
        EXPECT_EQ(run.replies[7]["value"], (clone / ".git").string() + "/");
        EXPECT_EQ(run.replies[8]["ok"], false);
        // A folder that can't be opened as a repository becomes a failed request, not a value with
        // an error code inside.
        EXPECT_TRUE(run.replies[8]["error"].get<std::string>().starts_with("failed to init: "));
    }

} // namespace
} // namespace kestrion::test
