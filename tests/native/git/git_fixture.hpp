/*
 * Gives git tests a private environment and short helpers to build repositories, clones and
 * commits in it. The isolated environment is a member, so HOME already points at the temporary
 * folder when SetUp aims libgit2's config search there. The helpers run the git CLI as a child
 * that inherits the same variables, which keeps both sides on the same configuration. Everything
 * built lies under root() and goes away with the fixture.
 */
#pragma once

// Real repositories made with the git CLI in temporary folders, with HOME, XDG and the system
// git configuration shut out for both the CLI and libgit2.
#include "common/process.hpp"
#include "common/test_env.hpp"
#include "git/git_handles.hpp"
#include "git/gitutils.hpp"

#include <git2.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kestrion::test {

class GitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        // An inherited GIT_DIR or GIT_WORK_TREE would send the CLI to another repository than the
        // one in its working folder.
        unsetenv("GIT_DIR");
        unsetenv("GIT_WORK_TREE");
        // Comes before the options below, because libgit2 has to be initialised before its other
        // functions are used.
        git::ensure_libgit2();
        fs::create_directories(m_env.dir() / "nosystem");
        fs::create_directories(m_env.home() / ".config/git");
        // These paths are global to the process, so each test sets them again for its own folder.
        // The nosystem folder is left empty, so no system config is found.
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_SYSTEM, (m_env.dir() / "nosystem").c_str());
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_PROGRAMDATA, (m_env.dir() / "nosystem").c_str());
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, m_env.home().c_str());
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, (m_env.home() / ".config/git").c_str());
    }

    fs::path root() const { return m_env.dir().path(); }

    // Runs git in `cwd`; fails the test when git fails.
    static std::string git(const fs::path& cwd, std::vector<std::string> args)
    {
        // argv[0] is the program itself; after this the subcommand is args[1], so args must not be
        // empty.
        args.insert(args.begin(), "git");
        auto r = run_process(args, {}, cwd.string());
        // EXPECT records the failure and goes on, since gtest's ASSERT can't be used in a function
        // that returns a value; the caller still gets the output.
        EXPECT_EQ(r.exit_code, 0) << "git " << args[1] << ": " << r.err;
        return r.out;
    }
    // For commands whose failure is part of the test: the exit code is left to the caller.
    static ProcessResult git_raw(const fs::path& cwd, std::vector<std::string> args)
    {
        args.insert(args.begin(), "git");
        return run_process(args, {}, cwd.string());
    }
    static std::string rev(const fs::path& cwd, const std::string& what)
    {
        auto out = git(cwd, { "rev-parse", what });
        // Drops the newline that rev-parse prints, so ids can be compared directly.
        return out.substr(0, out.find('\n'));
    }
    static void identity(const fs::path& repo)
    {
        git(repo, { "config", "user.name", "Test User" });
        git(repo, { "config", "user.email", "test@example.com" });
    }

    // A fresh repository on branch main with an identity; `commit` adds one first commit.
    fs::path init_repo(const std::string& name, bool commit = true)
    {
        fs::path repo = root() / name;
        fs::create_directories(repo);
        git(repo, { "init", "-q", "-b", "main" });
        identity(repo);
        if (commit)
            commit_file(repo, "a.txt", "one\n", "first");
        return repo;
    }
    static void commit_file(
        const fs::path& repo, const std::string& path, const std::string& content, const std::string& message)
    {
        write_file(repo / path, content);
        git(repo, { "add", "--", path });
        git(repo, { "commit", "-q", "-m", message });
    }

    // A bare remote with main, and a clone of it tracking origin/main.
    struct Remote {
        fs::path bare;
        fs::path clone;
    };
    // The names seed and remote.git are fixed, so call this once per test; further clones come
    // from clone_of.
    Remote remote_and_clone(const std::string& name = "clone")
    {
        fs::path seed = init_repo("seed");
        fs::path bare = root() / "remote.git";
        git(root(), { "clone", "-q", "--bare", seed.string(), bare.string() });
        return { bare, clone_of(bare, name) };
    }
    fs::path clone_of(const fs::path& bare, const std::string& name)
    {
        fs::path dir = root() / name;
        // A file URL makes git use its normal transport instead of copying or linking the object
        // files.
        git(root(), { "clone", "-q", "file://" + bare.string(), dir.string() });
        // Cloning does not carry over the seed's user settings, and commits in the clone need
        // them.
        identity(dir);
        return dir;
    }

    static Json parse(const std::string& text)
    {
        auto j = parse_json(text);
        // Shows the raw text when it isn't valid JSON, and the test goes on with the discarded
        // value.
        EXPECT_FALSE(j.is_discarded()) << text;
        return j;
    }

private:
    IsolatedEnv m_env;
};

} // namespace kestrion::test
