#include "git/history_walk.hpp"
#include "git_fixture.hpp"

#include <fmt/format.h>

namespace kestrion::test {
namespace {

    // Histories written object by object, so that headers can take shapes git itself would
    // not write; each is read both by the own walk and by libgit2's walk and lookups.
    class HistoryWalk : public GitTest {
    protected:
        fs::path repo;
        std::string tree;

        void SetUp() override
        {
            GitTest::SetUp();
            repo = init_repo("h", false);
            tree = trim(run_process({ "git", "mktree" }, "", repo.string()).out);
        }
        static std::string trim(std::string s) { return s.substr(0, s.find('\n')); }

        // A commit object of exactly this text after its tree and parent lines.
        std::string raw_commit(const std::vector<std::string>& parents, const std::string& rest)
        {
            std::string text = "tree " + tree + "\n";
            for (const auto& p : parents)
                text += "parent " + p + "\n";
            text += rest;
            auto r = run_process(
                { "git", "hash-object", "-t", "commit", "-w", "--literally", "--stdin" }, text, repo.string());
            EXPECT_EQ(r.exit_code, 0) << r.err;
            return trim(r.out);
        }
        std::string commit(const std::vector<std::string>& parents, long time, const std::string& message,
            const std::string& author = "A U Thor <a@example.com>")
        {
            return raw_commit(parents,
                fmt::format("author {} {} +0100\ncommitter C O Mitter <c@example.com> {} -0730\n\n{}", author, time,
                    time, message));
        }
        void head_at(const std::string& id) { git(repo, { "update-ref", "refs/heads/main", id }); }

        // The libgit2 walk's ids, newest first.
        std::vector<std::string> revwalk_ids()
        {
            auto r = acquire_repo();
            git_revwalk* walk = nullptr;
            EXPECT_EQ(git_revwalk_new(&walk, r.get()), 0);
            git::Revwalk owned(walk);
            EXPECT_EQ(git_revwalk_push_head(walk), 0);
            EXPECT_EQ(git_revwalk_sorting(walk, GIT_SORT_TIME), 0);
            std::vector<std::string> ids;
            git_oid id;
            while (git_revwalk_next(&id, walk) == 0)
                ids.push_back(git_oid_tostr_s(&id));
            return ids;
        }
        git::Repository acquire_repo()
        {
            git_repository* raw = nullptr;
            EXPECT_EQ(git_repository_open(&raw, repo.c_str()), 0);
            return git::Repository(raw);
        }
        // Whether the own walk read the history (rather than leaving it to libgit2).
        bool own_walk_reads()
        {
            auto r = acquire_repo();
            auto walked = git::walk_head_history(r.get());
            if (!walked)
                return false;
            std::vector<std::string> ids;
            for (const auto& c : walked->commits)
                ids.push_back(git_oid_tostr_s(&c.id));
            EXPECT_EQ(ids, revwalk_ids());
            return true;
        }
        void expect_same_answer()
        {
            auto own = git::get_commit_history(repo.string());
            auto theirs = git::detail::revwalk_commit_history(repo.string());
            ASSERT_EQ(own.has_value(), theirs.has_value());
            if (own)
                EXPECT_EQ(*own, *theirs);
            else
                EXPECT_EQ(own.error(), theirs.error());
        }
        // Both answers agree loose, packed beside earlier packs, and in one pack; `plain`: the
        // own walk reads the history itself.
        void check(bool plain)
        {
            EXPECT_EQ(own_walk_reads(), plain);
            expect_same_answer();
            for (auto args : { std::vector<std::string> { "repack", "-d", "-q" }, { "repack", "-a", "-d", "-q" } }) {
                // git itself may refuse to pack a commit it cannot parse.
                if (git_raw(repo, args).exit_code != 0)
                    return;
                EXPECT_EQ(own_walk_reads(), plain);
                expect_same_answer();
            }
        }
    };

    // Equal times across branches and merges, and parents newer than their children: the order
    // of equal times is the walk's own, so it must be libgit2's step for step.
    TEST_F(HistoryWalk, OrderOfEqualTimesMergesAndSkewIsLibgit2s)
    {
        std::vector<std::string> tips { commit({}, 1000, "root\n") };
        for (int i = 0; i < 40; ++i) {
            auto base = tips[static_cast<std::size_t>(i * 7 % tips.size())];
            long time = 1000 + (i % 3) * 10 - (i % 5 == 0 ? 500 : 0);
            tips.push_back(commit({ base }, time, fmt::format("c{}\n", i)));
            if (i % 4 == 3)
                tips.push_back(commit({ tips[tips.size() - 1], tips[tips.size() - 3], tips[1] }, time, "merge\n"));
        }
        std::vector<std::string> all(tips.end() - 8, tips.end());
        head_at(commit(all, 1010, "octopus\n"));
        check(true);
    }

    TEST_F(HistoryWalk, OddHeadersAndMessagesReadAsLibgit2ReadsThem)
    {
        struct Case {
            const char* what;
            std::string rest; // the object after its tree and parent lines
            bool plain;
        };
        const std::vector<Case> cases {
            { "crud around the name, unicode",
                "author  \"'Zoë, Ünïcode;'\"  <z@x> 5 +0000\ncommitter C <c@x> 7 +1400\n\n"
                "\n\n  Subject é 🎉\t\n\nbody\r\n\n",
                true },
            { "empty name and message", "author <e@x> 0 -0000\ncommitter <c@x> 0 +0000\n\n", true },
            { "no empty line before the message", "author A <a@x> 9 +0000\ncommitter C <c@x> 9 +0000\nencoding x",
                true },
            { "signed, encoding and other headers",
                "author A <a@x> 11 +0000\ncommitter C <c@x> 11 +0000\nencoding ISO-8859-1\ngpgsig -----BEGIN PGP "
                "SIGNATURE-----\n \n iQEz\n -----END PGP SIGNATURE-----\nmergetag object x\n type commit\n\nsigned\n",
                true },
            { "message with a NUL",
                std::string("author A <a@x> 12 +0000\ncommitter C <c@x> 12 +0000\n\nbefore") + '\0' + "after", true },
            { "angle bracket in the name", "author A <b> <a@x> 13 +0000\ncommitter C <c@x> 13 +0000\n\nm\n", false },
            { "two author lines", "author A <a@x> 14 +0000\nauthor B <b@x> 14 +0000\ncommitter C <c@x> 14 +0000\n\nm\n",
                false },
            { "no time zone", "author A <a@x> 15\ncommitter C <c@x> 15\n\nm\n", false },
            { "no time at all", "author A <a@x>\ncommitter C <c@x>\n\nm\n", false },
            { "far future", "author A <a@x> 99999999999 +0000\ncommitter C <c@x> 99999999999 +0000\n\nm\n", false },
            { "no committer", "author A <a@x> 16 +0000\n\nm\n", false },
            // Read by the own walk; libgit2's walk words the failure.
            { "message not UTF-8", "author A <a@x> 17 +0000\ncommitter C <c@x> 17 +0000\n\nbad \xff\n", true },
            { "author not UTF-8", "author B\xc3 <a@x> 18 +0000\ncommitter C <c@x> 18 +0000\n\nm\n", true },
        };
        std::string base = commit({}, 1, "base\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            head_at(raw_commit({ base }, c.rest));
            check(c.plain);
        }
    }

    TEST_F(HistoryWalk, MissingParentAndTagAtHeadAreLibgit2s)
    {
        head_at(commit({ std::string(40, 'a') }, 5, "orphan\n"));
        EXPECT_FALSE(own_walk_reads());
        expect_same_answer();
        EXPECT_FALSE(git::detail::revwalk_commit_history(repo.string()).has_value());

        std::string c = commit({}, 6, "tagged\n");
        auto tag = trim(run_process({ "git", "hash-object", "-t", "tag", "-w", "--stdin" },
            "object " + c + "\ntype commit\ntag v1\ntagger T <t@x> 6 +0000\n\nv1\n", repo.string())
                            .out);
        // A detached HEAD may name a tag; git's branches may not.
        write_file(repo / ".git/HEAD", tag + "\n");
        EXPECT_FALSE(own_walk_reads());
        expect_same_answer();
    }

} // namespace
} // namespace kestrion::test
