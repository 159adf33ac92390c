// get_repo_status on a 10,000-file repository with 100 changes, against `git status
// --porcelain` on the same repository, in process and through kestrion-host. Prints the
// medians and their ratios. Arguments: an existing repository's path instead, or a number of
// files for the generated repository.
#include "common/host_lines.hpp"
#include "common/process.hpp"
#include "common/test_env.hpp"
#include "git/git_handles.hpp"
#include "git/gitutils.hpp"

#include <git2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fmt/format.h>
#include <functional>
#include <vector>

using namespace kestrion;
using namespace kestrion::test;

namespace {

bool run_git(const fs::path& cwd, std::vector<std::string> args)
{
    args.insert(args.begin(), "git");
    auto r = run_process(args, {}, cwd.string());
    if (r.exit_code != 0)
        std::fprintf(stderr, "git %s failed: %s\n", args[1].c_str(), r.err.c_str());
    return r.exit_code == 0;
}

double load_average()
{
    double load[1] = { 0 };
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double elapsed_ms(const std::function<void()>& fn)
{
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool build_repo(const fs::path& repo, int files)
{
    fs::create_directories(repo);
    if (!run_git(repo, { "init", "-q", "-b", "main" }) || !run_git(repo, { "config", "user.name", "Bench" })
        || !run_git(repo, { "config", "user.email", "bench@example.com" }))
        return false;
    for (int i = 0; i < files; ++i)
        write_file(repo / fmt::format("dir{:03}/file{:05}.txt", i / 100, i), fmt::format("content {}\n", i));
    // The changes below name files of the first 10,000.
    if (files < 10000)
        return false;
    // Files written in the same second as the index are "racily clean" and get re-hashed;
    // a real working tree is older than its index.
    sleep(2);
    if (!run_git(repo, { "add", "-A" }) || !run_git(repo, { "commit", "-q", "-m", "files" }))
        return false;
    // 100 changes: 50 modified, 25 deleted, 25 new.
    for (int i = 0; i < 50; ++i)
        write_file(repo / fmt::format("dir{:03}/file{:05}.txt", i * 2 / 100, i * 2), "changed\n");
    for (int i = 0; i < 25; ++i)
        fs::remove(repo / fmt::format("dir{:03}/file{:05}.txt", (5000 + i * 4) / 100, 5000 + i * 4));
    for (int i = 0; i < 25; ++i)
        write_file(repo / fmt::format("new{:02}/n{}.txt", i % 5, i), "new\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnv env;
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    git::ensure_libgit2();
    fs::create_directories(env.dir() / "nosystem");
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_SYSTEM, (env.dir() / "nosystem").c_str());
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, env.home().c_str());

    std::string given = argc > 1 ? argv[1] : "";
    bool count = !given.empty() && given.find_first_not_of("0123456789") == std::string::npos;
    int files = count ? std::stoi(given) : 10000;
    // An existing repository may be given instead of the generated one.
    fs::path repo = given.empty() || count ? env.dir() / "repo" : fs::path(given);
    if ((given.empty() || count) && !build_repo(repo, files))
        return 1;
    Result<std::string> ours;
    // The first call also reads the index; later ones reuse it while the file is unchanged.
    double first = elapsed_ms([&] { ours = git::get_repo_status(repo.string()); });
    if (!ours) {
        std::fprintf(stderr, "get_repo_status failed: %s\n", ours.error().c_str());
        return 1;
    }
    std::size_t entries = parse_json(*ours).size();
    // Warm both up (git refreshes the index's stat data on its first run).
    run_process({ "git", "status", "--porcelain" }, {}, repo.string());

    // Alternate the two so both see the same machine load.
    constexpr int runs = 31;
    std::vector<double> lib_ms, cli_ms;
    for (int i = 0; i < runs; ++i) {
        lib_ms.push_back(elapsed_ms([&] { (void)git::get_repo_status(repo.string()); }));
        cli_ms.push_back(elapsed_ms([&] { run_process({ "git", "status", "--porcelain" }, {}, repo.string()); }));
    }
    double lib = median(lib_ms), cli = median(cli_ms);
    std::printf("files=%s changes=%zu\n", given.empty() || count ? std::to_string(files).c_str() : repo.c_str(), entries);
    std::printf("get_repo_status       first  %.2f ms\n", first);
    std::printf("get_repo_status       median %.2f ms\n", lib);
    std::printf("git status --porcelain median %.2f ms\n", cli);
    std::printf("ratio %.2fx (target <= 1.5x), load %.2f\n", lib / cli, load_average());

    HostLines host;
    if (!host.running()) {
        std::printf("status through kestrion-host: skipped, no %s\n", host_binary().c_str());
        return 0;
    }
    std::vector<double> host_ms;
    cli_ms.clear();
    if (!time_alternating(host, repo_request("get_repo_status", repo.string()), { "git", "status", "--porcelain" },
            repo.string(), runs, host_ms, cli_ms))
        return 1;
    double via = median(host_ms);
    cli = median(cli_ms);
    std::printf("status through kestrion-host: median %.2f ms, git status --porcelain median %.2f ms, ratio %.2fx "
                "(target <= 0.5x), load %.2f\n",
        via, cli, via / cli, load_average());
    return 0;
}
