// Candidate-function search on a generated project: 200 pages of 10 functions (5-19 lines, a
// fifth of them calls, nesting up to 3), 130 line patterns, test cases of 100-5,000 steps.
#include "common/test_env.hpp"
#include "project/function_trie.hpp"
#include "project/page_function_utils.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>

using namespace kestrion;
namespace pfu = page_function_utils;

namespace {

// Generates one project on first use and times the page-function code on it in stages: reading the
// pages, reducing what was read, reducing and searching, and the whole command. The project's
// constructor also reads and reduces, because its test cases are put together from reduced
// functions. The benchmarks share that one object and leave it unchanged. The last two set the
// project aside and search 5,000 equal steps, once through find_candidates and once by asking a
// trie about every window.
constexpr int kPages = 200;
constexpr int kFunctionsPerPage = 10;
// The patterns named function and comments are added to these, which makes 130.
constexpr int kTemplates = 128;

// The constructor fills the members in an order that matters: pages need the keys, read needs the
// written pages, and cases needs reduced. The folder must last as long as the object, since two
// benchmarks read the pages from it again.
struct Project {
    test::TempDir dir;
    TextMap patterns;
    pfu::FunctionMap read;
    pfu::FunctionMap reduced;
    std::vector<std::string> keys;
    std::map<int, std::vector<std::string>> cases;

    Project()
    {
        // The fixed seed gives the same project on each run with the same standard library. One
        // more or one fewer draw changes everything generated after it.
        std::mt19937 rng(7);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int t = 0; t < kTemplates; ++t) {
            keys.push_back(fmt::format("step_{}", t));
            // Doubled braces come out single, so for t = 9 the pattern is ^--Action 9 of kind 2--
            // (\[\[.+\]\]|::.+::) \{\{.+\}\}$.
            patterns.emplace_back(keys.back(),
                fmt::format(R"(^--Action {} of kind {}-- (\[\[.+\]\]|::.+::) \{{\{{.+\}}\}}$)", t, t % 7));
        }
        patterns.emplace_back("function", "^__.*__.*(.* )*$");
        patterns.emplace_back("comments", "^#.*$");

        // The name mirrors the path the page is written to: function 5 of
        // page/group7/page37.page.vqmx is group7 > page37 > Function 5. Change both together.
        auto name_of = [](int page, int fn) { return fmt::format("group{} > page{} > Function {}", page % 10, page, fn); };
        for (int page = 0; page < kPages; ++page) {
            std::string text = "url: https://shop.test\nelement: button {{Buy}}\n";
            for (int fn = 0; fn < kFunctionsPerPage; ++fn) {
                int level = fn % 4; // calls go one level down, so nesting is at most 3 deep
                int lines = pick(5, 19);
                text += fmt::format("\n^^Function {}(user:string, count:number)\n", fn);
                for (int line = 0; line < lines; ++line) {
                    if (level > 0 && pick(0, 4) == 0) {
                        // The draw is 0 or 1, so a function of level 3 calls function 2 or 6 of
                        // some page, both of level 2. Level 0 makes no calls, so no chain of calls
                        // can come back to its start.
                        int callee = pick(0, kFunctionsPerPage / 4 - 1) * 4 + level - 1;
                        text += fmt::format("\t__{}__ [[user]] [[3]] \n", name_of(pick(0, kPages - 1), callee));
                    } else if (pick(0, 30) == 0) {
                        text += "\t# note\n";
                    } else {
                        int t = pick(0, kTemplates - 1);
                        text += fmt::format("\t--Action {} of kind {}-- [[value {}]] {{{{Element {}}}}} \n", t, t % 7,
                            line, pick(0, 50));
                    }
                }
                text += "\n^^\n";
            }
            test::write_file(dir / fmt::format("page/group{}/page{}.page.vqmx", page % 10, page), text);
        }
        read = pfu::read_functions(dir.str(), patterns, "web", std::nullopt);
        reduced = pfu::reduce_all_fns(read, 5000);

        // Test cases: runs of real functions' steps with random steps between them.
        std::vector<const pfu::PageFunction*> fns;
        // The pointers lead into reduced, which must not change while steps are drawn from it.
        for (const auto& [name, f] : reduced)
            fns.push_back(&f);
        for (int n : {100, 1000, 5000}) {
            std::vector<std::string> steps;
            while (steps.size() < static_cast<std::size_t>(n)) {
                if (pick(0, 1) == 0) {
                    const auto& f = *fns[static_cast<std::size_t>(pick(0, static_cast<int>(fns.size()) - 1))];
                    steps.insert(steps.end(), f.steps.begin(), f.steps.end());
                } else {
                    steps.push_back(keys[static_cast<std::size_t>(pick(0, kTemplates - 1))]);
                }
            }
            // Whole functions are appended, so the loop can overshoot: 95 steps and a function of
            // 12 make 107, cut here to 100.
            steps.resize(static_cast<std::size_t>(n));
            cases[n] = steps;
        }
    }
};

Project& project()
{
    // Built at the first call, which the benchmarks make before their timing loop, so generating
    // the project is in no figure.
    static Project p;
    return p;
}

void BM_ReadPages(benchmark::State& state)
{
    auto& p = project();
    for (auto _ : state)
        benchmark::DoNotOptimize(pfu::read_functions(p.dir.str(), p.patterns, "web", std::nullopt));
    state.counters["functions"] = static_cast<double>(p.read.size());
}
BENCHMARK(BM_ReadPages)->Unit(benchmark::kMillisecond);

void BM_ReduceOnly(benchmark::State& state)
{
    auto& p = project();
    for (auto _ : state)
        benchmark::DoNotOptimize(pfu::reduce_all_fns(p.read, static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ReduceOnly)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

// Reduction, tree and search on functions already read.
void BM_SearchAfterReading(benchmark::State& state)
{
    auto& p = project();
    const auto& steps = p.cases.at(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        // The reduction is repeated in each round because its result is moved into the search;
        // p.read stays whole for the next round.
        auto reduced = pfu::reduce_all_fns(p.read, steps.size());
        auto candidates = pfu::find_candidates(std::move(reduced), steps);
        found = candidates.size();
        benchmark::DoNotOptimize(candidates);
    }
    state.counters["candidates"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchAfterReading)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The command's whole work: its thread, reading, reduction, search and the JSON reply.
void BM_CommandIncludingReading(benchmark::State& state)
{
    auto& p = project();
    const auto& steps = p.cases.at(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(pfu::get_candidate_fns(p.dir.str(), steps, p.patterns, "web", std::nullopt));
}
// Real time is used because the work runs in a thread of its own, which the calling thread's CPU
// time would leave out.
BENCHMARK(BM_CommandIncludingReading)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 5,000 identical keys against functions of lengths 1-19 made of that key: every start
// reaches 19 nodes, the worst case for the search itself.
pfu::FunctionMap identical_functions()
{
    pfu::FunctionMap map;
    for (int len = 1; len <= 19; ++len) {
        auto name = fmt::format("p > Same {}", len);
        map[name] = pfu::PageFunction{name, std::vector<std::string>(static_cast<std::size_t>(len), "step_0"),
            "/p/page/p.page.vqmx", {}};
    }
    return map;
}

void BM_IdenticalKeysOneWalkPerStart(benchmark::State& state)
{
    auto fns = identical_functions();
    std::vector<std::string> steps(5000, "step_0");
    std::size_t found = 0;
    for (auto _ : state) {
        auto candidates = pfu::find_candidates(fns, steps);
        found = candidates.size();
        benchmark::DoNotOptimize(candidates);
    }
    state.counters["candidates"] = static_cast<double>(found);
}
BENCHMARK(BM_IdenticalKeysOneWalkPerStart)->Unit(benchmark::kMillisecond);

// The same case one walk per window, for comparison.
void BM_IdenticalKeysOneWalkPerWindow(benchmark::State& state)
{
    auto fns = identical_functions();
    std::vector<std::string> steps(5000, "step_0");
    FunctionTrie trie;
    for (const auto& [name, f] : fns)
        trie.insert(f);
    for (auto _ : state) {
        std::size_t found = 0;
        // All windows are tried, even those longer than the longest function of 19 steps: 5,000 ×
        // 5,001 / 2 = 12,502,500 lookups.
        for (std::size_t start = 0; start < steps.size(); ++start)
            for (std::size_t end = start + 1; end <= steps.size(); ++end)
                found += trie.matches_steps(steps, start, end).size();
        benchmark::DoNotOptimize(found);
    }
}
// Fixed at one iteration, as a single round already makes all those lookups.
BENCHMARK(BM_IdenticalKeysOneWalkPerWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
