/*
 * Pins the parts that the git functions share: turning libgit2 codes into kinds and reply codes,
 * building error and reply texts, mapping status bits, trimming and dating commit records, and
 * naming remote branches. Most tests are tables run through pure functions without a repository.
 * The GitOpen tests at the end open real ones, to show how failures to open reach callers as
 * replies or as error text.
 */
#include "git/gitutils.hpp"
#include "git/gitutils_frame.hpp"
#include "git_fixture.hpp"

#include <gtest/gtest.h>

namespace kestrion::test {
namespace {

    using git::GitError;

    // One libgit2 code with the two numbers derived from it: the kind, which failure_reply uses,
    // and the form that return_code_reply uses.
    struct KindCase {
        int code;
        int kind;
        const char* name;
        int return_code;
    };

    TEST(GitFrame, FailureKindAndReturnCodeTables)
    {
        // The two numbers follow different rules. -3 has kind 1 and -22 kind 20, but after a gap
        // in the codes -33 has kind 23. A code without a kind of its own is 0, GenericError, yet
        // -30 and -32 still come back unchanged as return codes, while -2, -23, -37 and the
        // positive 5 become -1.
        const KindCase cases[] = {
            { 0, 0, "GenericError", 0 },
            { -1, 0, "GenericError", -1 },
            { -2, 0, "GenericError", -1 },
            { -3, 1, "NotFound", -3 },
            { -4, 2, "Exists", -4 },
            { -9, 7, "UnbornBranch", -9 },
            { -13, 11, "Conflict", -13 },
            { -22, 20, "Uncommitted", -22 },
            { -23, 0, "GenericError", -1 },
            { -24, 0, "GenericError", -1 },
            { -29, 0, "GenericError", -1 },
            { -30, 0, "GenericError", -30 },
            { -32, 0, "GenericError", -32 },
            { -33, 23, "HashsumMismatch", -33 },
            { -36, 26, "Owner", -36 },
            { -37, 0, "GenericError", -1 },
            { 5, 0, "GenericError", -1 },
        };
        for (const auto& c : cases) {
            // Names the failing code in the output, since all rows share the same three checks.
            SCOPED_TRACE(c.code);
            EXPECT_EQ(git::failure_kind(c.code), c.kind);
            EXPECT_EQ(git::kind_name(c.kind), c.name);
            EXPECT_EQ(git::return_code_form(c.code), c.return_code);
        }
    }

    TEST(GitFrame, FullErrorTextAndReplies)
    {
        // The full text adds a class unless it is 0, and a code when it has a kind of its own:
        // class Net with -1 shows the class alone. In reply a code without a kind becomes -1, so
        // -36 gives 26 but -23 gives -1.
        struct Case {
            GitError e;
            const char* full;
            const char* reply;
            const char* rc_reply;
        } cases[] = {
            { { -3, GIT_ERROR_REFERENCE, "not there" }, "not there; class=Reference (4); code=NotFound (-3)",
                R"({"code":1,"message":"not there"})", R"({"code":-3,"message":"not there"})" },
            { { -1, GIT_ERROR_NET, "down" }, "down; class=Net (12)", R"({"code":-1,"message":"down"})",
                R"({"code":-1,"message":"down"})" },
            { { -1, 0, "an unknown git error occurred" }, "an unknown git error occurred",
                R"({"code":-1,"message":"an unknown git error occurred"})",
                R"({"code":-1,"message":"an unknown git error occurred"})" },
            { { -23, GIT_ERROR_SHA, "x" }, "x; class=Sha1 (33)", R"({"code":-1,"message":"x"})",
                R"({"code":-1,"message":"x"})" },
            { { -36, GIT_ERROR_CONFIG, "mine" }, "mine; class=Config (7); code=Owner (-36)",
                R"({"code":26,"message":"mine"})", R"({"code":-36,"message":"mine"})" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.full);
            EXPECT_EQ(git::full_error_text(c.e), c.full);
            EXPECT_EQ(git::failure_reply(c.e), c.reply);
            EXPECT_EQ(git::return_code_reply(c.e), c.rc_reply);
        }
        // A message passed in replaces the library's text, while the code still comes from the
        // error.
        EXPECT_EQ(git::failure_reply({ -3, 4, "lib" }, "fixed"), R"({"code":1,"message":"fixed"})");
        // b stays before a: data keeps the order in which its keys were added instead of being
        // sorted.
        EXPECT_EQ(git::reply_text(0, "ok", Json { { "b", 1 }, { "a", 2 } }),
            R"({"code":0,"message":"ok","data":{"b":1,"a":2}})");
    }

    TEST(GitFrame, StatusBitsBecomeCodes)
    {
        // Bit n becomes code n + 1, lowest first: INDEX_MODIFIED is bit 1 and WT_MODIFIED bit 8,
        // giving 2 and 9. No bits at all gives the single code 0, and so does bit 16, which lies
        // beyond the table.
        struct Case {
            unsigned flags;
            Json codes;
        } cases[] = {
            { GIT_STATUS_CURRENT, { 0 } },
            { GIT_STATUS_INDEX_NEW, { 1 } },
            { GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_WT_MODIFIED, { 2, 9 } },
            { GIT_STATUS_INDEX_DELETED, { 3 } },
            { GIT_STATUS_INDEX_RENAMED, { 4 } },
            { GIT_STATUS_INDEX_TYPECHANGE, { 5 } },
            { 1u << 5 | 1u << 6 | 1u << 13, { 6, 7, 14 } },
            { GIT_STATUS_WT_NEW, { 8 } },
            { GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE, { 10, 11 } },
            { GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_UNREADABLE, { 12, 13 } },
            { GIT_STATUS_IGNORED, { 15 } },
            { GIT_STATUS_CONFLICTED, { 16 } },
            { 1u << 16, { 0 } },
        };
        for (const auto& c : cases)
            EXPECT_EQ(git::status_codes(c.flags), c.codes) << c.flags;
    }

    TEST(GitFrame, CommitRecordText)
    {
        EXPECT_EQ(git::trim_unicode_space("  Fix\n\n"), "Fix");
        // Trimming knows the wide blanks too: ideographic space, no-break space and paragraph
        // separator go at the ends, while line breaks inside the message stay.
        EXPECT_EQ(git::trim_unicode_space("\u3000Title\n\nbody line\u00a0\u2029"), "Title\n\nbody line");
        EXPECT_EQ(git::trim_unicode_space(" \t\n"), "");
        // The last letter is two bytes in UTF-8 and must come through whole.
        EXPECT_EQ(git::trim_unicode_space("caf\u00e9"), "caf\u00e9");
        EXPECT_EQ(git::format_commit_time(0), "1970-01-01 00:00:00 UTC");
        EXPECT_EQ(git::format_commit_time(1709648829), "2024-03-05 14:27:09 UTC");
    }

    TEST(GitFrame, BranchNormalisationAndRefspec)
    {
        // A bare name gets the origin/ prefix once. "origin-old" begins with origin but has no
        // slash: it is left as it is, and its refspec is the plain name.
        struct Case {
            const char* in;
            const char* normalised;
            const char* refspec;
        } cases[] = {
            { "main", "origin/main", "refs/heads/main:refs/remotes/origin/main" },
            { "origin/main", "origin/main", "refs/heads/main:refs/remotes/origin/main" },
            { "origin/feature/x", "origin/feature/x", "refs/heads/feature/x:refs/remotes/origin/feature/x" },
            { "origin-old", "origin-old", "origin-old" },
            { "orig", "origin/orig", "refs/heads/orig:refs/remotes/origin/orig" },
        };
        for (const auto& c : cases) {
            EXPECT_EQ(git::normalise_branch_name(c.in), c.normalised);
            // The refspec is built from the normalised name, so "main" and "origin/main" lead to
            // the same fetch.
            EXPECT_EQ(git::branch_fetch_refspec(c.normalised), c.refspec);
        }
    }

    class GitOpen : public GitTest { };

    TEST_F(GitOpen, OpenFailuresAndBothPathForms)
    {
        auto repo = init_repo("r");
        auto missing = parse(git::find_current_branch((root() / "missing").string()));
        EXPECT_EQ(missing["code"], 1);
        EXPECT_TRUE(missing["message"].get<std::string>().starts_with("failed to init: "));
        // The full error text, class and code included, is put into the message here, unlike the
        // short message failure_reply uses by itself.
        EXPECT_NE(missing["message"].get<std::string>().find("; code=NotFound (-3)"), std::string::npos);
        // Just code and message: a failure has no data key.
        EXPECT_EQ(missing.size(), 2u);

        // The same failure through a function that returns an expected value: the text arrives as
        // the error, without a JSON reply around it.
        auto err = git::get_repo_status((root() / "missing").string());
        ASSERT_FALSE(err);
        EXPECT_TRUE(err.error().starts_with("failed to init: "));

        // The working directory and the git directory open the same repository.
        EXPECT_EQ(git::find_current_branch(repo.string()), git::find_current_branch((repo / ".git").string()));
        // A plain open does not search upwards.
        fs::create_directories(repo / "sub");
        // The parent folder is a valid repository, so this failure can only come from not looking
        // upwards.
        EXPECT_EQ(parse(git::find_current_branch((repo / "sub").string()))["code"], 1);
    }

    TEST_F(GitOpen, RepositoryOfAnotherOwnerIsTheOwnerKind)
    {
        // Changing the owner of files needs root, so the test is skipped for other users.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give the repository to another user";
        auto repo = init_repo("r");
        // The process stays root while the files now belong to nobody, which makes libgit2 refuse
        // to open the repository.
        ASSERT_EQ(run_process({ "chown", "-R", "nobody", repo.string() }).exit_code, 0);
        auto reply = parse(git::create_commit(repo.string(), "x"));
        EXPECT_EQ(reply["code"], 26);
        // The slash after the path is part of libgit2's message, not of the path passed in.
        EXPECT_EQ(reply["message"],
            "failed to init: repository path '" + repo.string()
                + "/' is not owned by current user; class=Config (7); code=Owner (-36)");
        auto text = git::read_file_from_branch(git::no_remote_auth(), "p", repo.string(), "main", "a.txt");
        ASSERT_FALSE(text);
        EXPECT_NE(text.error().find("code=Owner (-36)"), std::string::npos);
    }

} // namespace
} // namespace kestrion::test
