// The status answered from the stat scan must equal libgit2's walk of the whole tree.
#include "git/status_scan.hpp"
#include "git_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

namespace kestrion::test {
namespace {

    // Moves a path's modification time `seconds` into the past (links themselves, not targets).
    void backdate(const fs::path& p, int seconds)
    {
        // utimensat takes the access time first and the modification time second; both get the
        // same value.
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    }

    class StatusScan : public GitTest {
    protected:
        // A repository whose files are all older than its index, so none is "racily clean" and
        // the scan has to clear or keep each one by its stat data alone.
        fs::path settled_repo(const std::string& name = "r")
        {
            auto repo = init_repo(name, false);
            // Order counts in this file: the last matching pattern wins, so "!keep.log" has to
            // follow "*.log" to bring that one file back.
            write_file(repo / ".gitignore", "*.log\nbuild/\n!keep.log\n");
            // The names are close neighbours in sort order. The index sorts whole paths by byte,
            // and '-' < '.' < '/', so a-b.txt and a.txt come before everything in folder a, and
            // a/b.txt comes before a/b/c.txt. A scan that pairs folder listings with index entries
            // has to follow that order.
            for (const char* path : { "a.txt", "a-b.txt", "a/b.txt", "a/b/c.txt", "a/b/d.txt", "deep/x/y/z.txt",
                     "gone/one.txt", "gone/two.txt", "space name.txt", "\xc3\xbc.txt", "tool.sh" })
                write_file(repo / path, std::string("content of ") + path + "\n");
            fs::create_symlink("a.txt", repo / "link");
            git(repo, { "add", "-A" });
            git(repo, { "commit", "-q", "-m", "base" });
            settle(repo);
            return repo;
        }

        static void settle(const fs::path& repo)
        {
            for (auto it = fs::recursive_directory_iterator(repo); it != fs::recursive_directory_iterator(); ++it) {
                if (it->path().filename() == ".git") {
                    // Git's own files keep their times; only the work tree is aged.
                    it.disable_recursion_pending();
                    continue;
                }
                // Folders are aged along with files. The cases below use other ages, such as 50 or
                // 30 seconds, when a file's time has to differ from the one recorded here.
                backdate(it->path(), 100);
            }
            // Exits 1 while entries are unmerged, after refreshing the rest.
            git_raw(repo, { "update-index", "-q", "--really-refresh" });
        }

        // Checks the answer against the full walk; `scanned` says which road it must have taken.
        Json expect_same(const fs::path& repo, bool scanned = true)
        {
            auto fast = git::get_repo_status(repo.string());
            // Read directly after the call it describes, before the full walk is started.
            EXPECT_EQ(git::detail::last_status_was_scanned(), scanned);
            auto full = git::detail::full_repo_status(repo.string());
            EXPECT_TRUE(fast.has_value() && full.has_value());
            // The two fallbacks differ on purpose, so that two failed calls do not pass as equal
            // answers.
            EXPECT_EQ(fast.value_or(""), full.value_or("-"));
            return parse(fast.value_or("null"));
        }

        std::vector<std::string> suspects(const fs::path& repo, unsigned threads = 0)
        {
            git_repository* raw = nullptr;
            EXPECT_EQ(git_repository_open(&raw, repo.c_str()), 0);
            git::Repository handle(raw);
            git_index* index = nullptr;
            EXPECT_EQ(git_repository_index(&index, raw), 0);
            git::Index owned(index);
            // The placeholder keeps "no answer" apart from an empty list, which means that nothing
            // looks changed.
            return git::find_status_suspects(git_repository_workdir(raw), index, 1000, threads)
                .value_or(std::vector<std::string> { "<none>" });
        }
    };

    TEST_F(StatusScan, KeepsOnlyPathsWhoseStatDataChanged)
    {
        auto repo = settled_repo();
        EXPECT_EQ(suspects(repo), std::vector<std::string> {});

        // The size stays the same and the new time is 50 seconds old against the recorded 100, so
        // the time has to give the edit away.
        write_file(repo / "a/b/c.txt", "CONTENT of a/b/c.txt\n"); // same size
        backdate(repo / "a/b/c.txt", 50);
        write_file(repo / "a/b/new.txt", "n\n");
        write_file(repo / "fresh/dir/f.txt", "f\n");
        fs::remove(repo / "deep/x/y/z.txt");
        // The untracked folder is listed once by its top name, not file by file, while a deleted
        // file is listed by its full path.
        EXPECT_EQ(suspects(repo), (std::vector<std::string> { "a/b/c.txt", "a/b/new.txt", "deep/x/y/z.txt", "fresh" }));
    }

    TEST_F(StatusScan, AgreesWithTheFullWalk)
    {
        struct Case {
            const char* name;
            std::function<void(const fs::path&)> change;
        };
        const Case cases[] = {
            { "unchanged", [](const fs::path&) {} },
            { "edit of the same size with an old time",
                [](const fs::path& r) {
                    write_file(r / "a/b.txt", "CONTENT of a/b.txt\n");
                    backdate(r / "a/b.txt", 50);
                } },
            { "edit with the recorded time put back",
                [](const fs::path& r) {
                    // The size is unchanged, and backdate counts from the present, so the time
                    // lands close to the recorded one. The inode's change time moves as well,
                    // since utimensat cannot set it.
                    write_file(r / "a-b.txt", "CONTENT of a-b.txt\n");
                    backdate(r / "a-b.txt", 100);
                } },
            { "touched, content kept", [](const fs::path& r) { backdate(r / "a.txt", 30); } },
            { "deleted file and folder",
                [](const fs::path& r) {
                    fs::remove(r / "a/b/d.txt");
                    fs::remove_all(r / "gone");
                } },
            { "untracked, ignored and re-included",
                [](const fs::path& r) {
                    // One untracked file in a tracked folder, one in a new folder, one ignored by
                    // pattern, one re-included, and one inside an ignored folder.
                    write_file(r / "a/b/new.txt", "n\n");
                    write_file(r / "fresh/inner/f.txt", "f\n");
                    write_file(r / "a/x.log", "ignored\n");
                    write_file(r / "keep.log", "kept\n");
                    write_file(r / "build/out/o.txt", "ignored folder\n");
                    backdate(r / "a/b/new.txt", 60);
                } },
            { "file turned into a folder",
                [](const fs::path& r) {
                    // The index still lists a.txt as a file while the disk has a folder of that
                    // name with an untracked file in it.
                    fs::remove(r / "a.txt");
                    write_file(r / "a.txt/inside.txt", "i\n");
                } },
            { "folder turned into a file",
                [](const fs::path& r) {
                    // The index entries a/b/c.txt and a/b/d.txt now lie below a plain file, so
                    // looking them up fails with "not a directory" and not with "no such file".
                    // Both must count as deleted.
                    fs::remove_all(r / "a/b");
                    write_file(r / "a/b", "now a file\n");
                } },
            { "folder turned into a link to a folder",
                [](const fs::path& r) {
                    // The link resolves from within deep/, so deep/x/y/z.txt can still be reached
                    // through it. A lookup that follows links would find the tracked file
                    // unchanged, yet for git it is gone and deep/x is a new link.
                    fs::rename(r / "deep/x", r / "moved");
                    fs::create_directory_symlink("../moved", r / "deep/x");
                } },
            { "link retargeted",
                [](const fs::path& r) {
                    // A link's content is its target text, so it has to be examined without
                    // following it; its size goes from 5 to 7 bytes.
                    fs::remove(r / "link");
                    fs::create_symlink("a-b.txt", r / "link");
                } },
            { "execute bit",
                [](const fs::path& r) {
                    // Neither the content nor the modification time changes, only the mode and the
                    // change time.
                    fs::permissions(r / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
                } },
            { "staged add, edit and removal",
                [](const fs::path& r) {
                    write_file(r / "staged.txt", "s\n");
                    write_file(r / "space name.txt", "staged edit\n");
                    git(r, { "add", "staged.txt", "space name.txt" });
                    // With --cached the file stays on disk, so one path is both removed from the
                    // index and untracked.
                    git(r, { "rm", "-q", "--cached", "\xc3\xbc.txt" });
                    settle(r);
                } },
            { "staged then edited back",
                [](const fs::path& r) {
                    // The work tree ends up equal to HEAD while the index differs from both, so
                    // the path has a staged and an unstaged change at once.
                    write_file(r / "a/b.txt", "staged\n");
                    git(r, { "add", "a/b.txt" });
                    write_file(r / "a/b.txt", "content of a/b.txt\n");
                    settle(r);
                } },
            { "staged changes beside work-tree ones",
                [](const fs::path& r) {
                    // The steps after settle() lay work-tree changes over staged ones: a/b.txt is
                    // changed on both sides, and gone/three.txt is added in the index but missing
                    // on disk.
                    write_file(r / "a/b.txt", "staged\n");
                    write_file(r / "gone/three.txt", "3\n");
                    git(r, { "add", "a/b.txt", "gone/three.txt" });
                    git(r, { "rm", "-q", "--cached", "deep/x/y/z.txt" });
                    settle(r);
                    write_file(r / "a/b.txt", "staged, then edited\n");
                    write_file(r / "a/b/c.txt", "unstaged\n");
                    write_file(r / "a/b/new.txt", "n\n");
                    write_file(r / "a-b.txt", "unstaged too\n");
                    fs::remove_all(r / "gone");
                    fs::remove(r / "tool.sh");
                } },
            { "staged and unstaged in one folder turned into a file",
                [](const fs::path& r) {
                    // The staged file disappears when its folder is replaced, so the staged change
                    // and the deletion have to be merged for a path that can no longer exist.
                    write_file(r / "a/b/c.txt", "staged\n");
                    git(r, { "add", "a/b/c.txt" });
                    settle(r);
                    fs::remove_all(r / "a/b");
                    write_file(r / "a/b", "now a file\n");
                    write_file(r / "fresh/f.txt", "f\n");
                } },
            { "intent to add",
                [](const fs::path& r) {
                    write_file(r / "later.txt", "l\n");
                    // -N records the path without its content, so the entry is in the index but
                    // must not count as an ordinary staged file.
                    git(r, { "add", "-N", "later.txt" });
                    settle(r);
                } },
            { "skip-worktree and assume-unchanged",
                [](const fs::path& r) {
                    // Both flags ask git to overlook work-tree changes. The two files really are
                    // edited, so the scan must respect the flags just as the full walk does.
                    git(r, { "update-index", "--skip-worktree", "a/b/c.txt" });
                    git(r, { "update-index", "--assume-unchanged", "a/b/d.txt" });
                    write_file(r / "a/b/c.txt", "CONTENT of a/b/c.txt\n");
                    write_file(r / "a/b/d.txt", "CONTENT of a/b/d.txt\n");
                    backdate(r / "a/b/c.txt", 50);
                    backdate(r / "a/b/d.txt", 50);
                } },
            { "gitlink entry",
                [](const fs::path& r) {
                    // The entry names a commit, not a file, and no folder "sub" exists on disk.
                    git(r,
                        { "update-index", "--add", "--cacheinfo",
                            "160000,1111111111111111111111111111111111111111,sub" });
                } },
            { "untracked nested repository",
                [](const fs::path& r) {
                    // A folder with its own .git is another repository, whose files must not be
                    // listed one by one.
                    fs::create_directories(r / "nested");
                    git(r / "nested", { "init", "-q" });
                    write_file(r / "nested/n.txt", "n\n");
                } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The pointer difference is the case's position in the array, so each case works in a
            // fresh folder: case0, case1 and so on.
            auto repo = settled_repo("case" + std::to_string(&c - cases));
            c.change(repo);
            expect_same(repo);
            // Small trees are walked by one thread; more share the folders out.
            EXPECT_EQ(suspects(repo, 8), suspects(repo, 1));
        }
    }

    TEST_F(StatusScan, AgreesOnConflicts)
    {
        auto repo = settled_repo();
        git(repo, { "checkout", "-q", "-b", "other" });
        commit_file(repo, "a/b.txt", "other side\n", "other");
        git(repo, { "checkout", "-q", "main" });
        commit_file(repo, "a/b.txt", "main side\n", "main");
        // Both branches rewrote the same line, so the merge has to stop with a conflict; a zero
        // exit would leave nothing to test.
        EXPECT_NE(git_raw(repo, { "merge", "-q", "other" }).exit_code, 0);
        settle(repo);
        auto report = expect_same(repo);
        // A conflicted path appears once, with the single code 16, although the index holds
        // several versions of it.
        EXPECT_EQ(dump_json(report), R"([{"a/b.txt":[16]}])");

        // The conflict beside edits that are not staged.
        write_file(repo / "a/b/c.txt", "unstaged\n");
        write_file(repo / "a/new.txt", "n\n");
        fs::remove(repo / "a-b.txt");
        report = expect_same(repo);
        // The conflict, the unstaged edit, the untracked file and the deletion give one entry
        // each.
        EXPECT_EQ(report.size(), 4u);
    }

    TEST_F(StatusScan, SeesIndexChangesAtOnce)
    {
        auto repo = settled_repo();
        // This first call matters: the later ones must not reuse anything about the index that it
        // may have left behind.
        EXPECT_EQ(dump_json(expect_same(repo)), "[]");
        // Within the same second and of the same size: stat data alone may not tell.
        write_file(repo / "a/b.txt", "CONTENT of a/b.txt\n");
        git(repo, { "add", "a/b.txt" });
        // The same edit is reported as 2 while it is staged and as 9 once it has been unstaged.
        EXPECT_EQ(dump_json(expect_same(repo)), R"([{"a/b.txt":[2]}])");
        EXPECT_EQ(git::modify_file_status(repo.string(), "a/b.txt", "unstage"), R"({"code":0,"message":"success"})");
        EXPECT_EQ(dump_json(expect_same(repo)), R"([{"a/b.txt":[9]}])");

        // A new repository in the same place.
        fs::remove_all(repo);
        // Uses the name settled_repo() gave the first repository, so the path is identical. Only
        // b.txt may show up, with nothing left from the old index.
        repo = init_repo("r");
        write_file(repo / "b.txt", "b\n");
        EXPECT_EQ(dump_json(expect_same(repo)), R"([{"b.txt":[8]}])");

        // With no index file to compare against, the answer has to come from the full walk.
        fs::remove(repo / ".git/index");
        expect_same(repo, false);
    }

    TEST_F(StatusScan, FallsBackToTheFullWalk)
    {
        // There is no commit yet, so there is no HEAD tree to compare the index with.
        auto unborn = init_repo("unborn", false);
        write_file(unborn / "n.txt", "n\n");
        expect_same(unborn, false);

        auto folded = settled_repo("folded");
        // When case is ignored, A.TXT and the tracked a.txt count as the same name, which a
        // comparison by bytes would treat as two.
        git(folded, { "config", "core.ignorecase", "true" });
        write_file(folded / "A.TXT", "x\n");
        expect_same(folded, false);

        // More candidates than the scan saves.
        auto noisy = settled_repo("noisy");
        // 80 untracked files stand against 13 tracked entries: the eleven files, the link and
        // .gitignore.
        for (int i = 0; i < 80; ++i)
            write_file(noisy / ("u" + std::to_string(i) + ".txt"), "u\n");
        expect_same(noisy, false);
    }

    TEST_F(StatusScan, ParallelCallsShareOneIndex)
    {
        auto repo = settled_repo();
        write_file(repo / "a/b/new.txt", "n\n");
        fs::remove(repo / "a.txt");
        // Taken before the threads start; nothing changes the repository afterwards, so each
        // answer must equal it.
        std::string expected = git::detail::full_repo_status(repo.string()).value();
        std::vector<std::string> answers(16);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < answers.size(); ++t)
            threads.emplace_back([&, t] {
                // Each thread writes to its own element of a vector that is not resized, so no
                // lock is needed. Only the answer of the last round is kept, and a failure in that
                // round shows up as "failed" in the comparison.
                for (int i = 0; i < 5; ++i)
                    answers[t] = git::get_repo_status(repo.string()).value_or("failed");
            });
        // All threads must have finished before their answers are read.
        for (auto& th : threads)
            th.join();
        for (const auto& a : answers)
            EXPECT_EQ(a, expected);
    }

} // namespace
} // namespace kestrion::test
