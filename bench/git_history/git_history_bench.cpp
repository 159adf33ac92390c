// get_commit_history on a repository of 20,000 commits against `git log --oneline` on the same
// repository, alternating the two, in process and through kestrion-host (request written to the
// reply's last byte read). An existing repository may be given as the argument.
#include "common/host.hpp"
#include "common/host_lines.hpp"
#include "common/process.hpp"
#include "common/test_env.hpp"
#include "git/git_handles.hpp"
#include "git/gitutils.hpp"

#include <git2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// Builds a history unless a path is given, checks once that get_commit_history can answer for it,
// then times it in turn with git and reduces each list of times to its median. The host round
// follows on the same repository with the same number of runs, against git times of its own. A
// failed build, first call or host round ends the program with 1; a host that is not running only
// skips its round. The list given to median must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // With 11 runs this is index 5, the sixth smallest time; an even count would give the upper of
    // the two middle values.
    return v[v.size() / 2];
}

double elapsed_ms(const std::function<void()>& fn)
{
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A linear history written in one go by fast-import, each commit touching one file.
bool build_repo(const fs::path& repo, int commits)
{
    fs::create_directories(repo);
    if (run_process({ "git", "init", "-q", "-b", "main" }, {}, repo.string()).exit_code != 0)
        return false;
    // The whole history is gathered as text and handed to one process, so git is not started once
    // per commit.
    std::string stream;
    for (int i = 1; i <= commits; ++i) {
        auto msg = fmt::format("Change {} of the \"bench\" history\n\nBody line with a tab\tand more text.\n", i);
        auto body = fmt::format("content {}\n", i);
        // Mark :i lets the next commit name this one as its parent. Times rise by a minute per
        // commit, and the sum fits an int up to about 7.4 million commits. The number after data
        // must be the exact byte count of the text that follows, or the import loses its place.
        stream += fmt::format("commit refs/heads/main\nmark :{}\ncommitter Bench Person <bench@example.com> {} +0000\n"
                              "data {}\n{}",
            i, 1700000000 + i * 60, msg.size(), msg);
        if (i > 1)
            stream += fmt::format("from :{}\n", i - 1);
        // Since 50 divides 1000, there are 1,000 different paths, 20 in each folder: commit 1234
        // writes dir34/file0234.txt. The content holds the commit's number, so each write is a
        // real change.
        stream
            += fmt::format("M 644 inline dir{:02}/file{:04}.txt\ndata {}\n{}\n", i % 50, i % 1000, body.size(), body);
    }
    auto r = run_process({ "git", "fast-import", "--quiet" }, stream, repo.string());
    if (r.exit_code != 0) {
        std::fprintf(stderr, "fast-import failed: %s\n", r.err.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnv env;
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    git::ensure_libgit2();
    fs::path repo = argc > 1 ? fs::path(argv[1]) : env.dir() / "repo";
    if (argc <= 1 && !build_repo(repo, 20000))
        return 1;
    std::size_t bytes = 0;
    auto first = git::get_commit_history(repo.string());
    if (!first) {
        std::fprintf(stderr, "get_commit_history failed: %s\n", first.error().c_str());
        return 1;
    }
    bytes = first->size();
    // Like the first get_commit_history call, this run is untimed, so neither side pays for a cold
    // file cache in its figures.
    run_process({ "git", "log", "--oneline" }, {}, repo.string());
    constexpr int runs = 11;
    std::vector<double> lib_ms, cli_ms;
    for (int i = 0; i < runs; ++i) {
        lib_ms.push_back(elapsed_ms([&] { (void)git::get_commit_history(repo.string()); }));
        cli_ms.push_back(elapsed_ms([&] { run_process({ "git", "log", "--oneline" }, {}, repo.string()); }));
    }
    double load[1] = { 0 };
    getloadavg(load, 1);
    double lib = median(lib_ms), cli = median(cli_ms);
    std::printf("history: answer %zu bytes: get_commit_history median %.1f ms, git log --oneline median %.1f ms, "
                "ratio %.2fx (target <= 1.0x), load %.2f\n",
        bytes, lib, cli, lib / cli, load[0]);

    HostLines host;
    if (!host.running()) {
        std::printf("history through kestrion-host: skipped, no %s\n", host_binary().c_str());
        return 0;
    }
    auto request = repo_request("get_commit_history", repo.string());
    auto reply = host.call(request);
    std::vector<double> host_ms;
    // The earlier git times are dropped so that the host is compared only with git runs made
    // beside it.
    cli_ms.clear();
    if (!time_alternating(host, request, { "git", "log", "--oneline" }, repo.string(), runs, host_ms, cli_ms))
        return 1;
    getloadavg(load, 1);
    double via = median(host_ms);
    cli = median(cli_ms);
    std::printf("history through kestrion-host: reply %zu bytes: median %.1f ms (%.1f-%.1f), git log --oneline "
                "median %.1f ms, ratio %.2fx (target <= 1.0x), load %.2f\n",
        reply.size(), via, *std::min_element(host_ms.begin(), host_ms.end()),
        *std::max_element(host_ms.begin(), host_ms.end()), cli, via / cli, load[0]);
    return 0;
}
