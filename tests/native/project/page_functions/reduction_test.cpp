/*
 * Checks the reduction that replaces each call in a function's steps with the steps of the
 * function called, until only pattern keys remain. Functions are built in memory, gathered into a
 * map by name and passed to reduce_all_fns with a step limit. A function that cannot be expanded
 * fully within the limit is missing from the result, and so are its callers. The last tests cover
 * repeated reduction and call graphs large enough to exhaust memory or the stack.
 */
#include "project/page_functions/fixtures.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

using Steps = std::vector<std::string>;

struct ReduceCase {
    const char* label;
    std::vector<pfu::PageFunction> functions;
    std::size_t max_steps;
    std::map<std::string, Steps> expected; // the whole reduced map
};

class Reduction : public ::testing::TestWithParam<ReduceCase> { };

TEST_P(Reduction, ExpandsCallsOrDropsTheFunction)
{
    const auto& c = GetParam();
    auto all = map_of(c.functions);
    auto reduced = pfu::reduce_all_fns(all, c.max_steps);
    // Copied into an ordered map of steps so that one comparison also catches functions that
    // should have been dropped.
    std::map<std::string, Steps> got;
    for (const auto& [name, f] : reduced) {
        got[name] = f.steps;
        // Only steps change: dependencies stay the direct calls as read.
        EXPECT_EQ(f.dependencies, all.at(name).dependencies) << name;
        EXPECT_EQ(f.file_path, all.at(name).file_path) << name;
    }
    EXPECT_EQ(got, c.expected);
}

const std::string login = "auth > login > Login as user";

// In nested_call the three steps of the login function replace its name, so F grows from three
// steps to five. Cycles and missing callees remove every function that reaches them, directly or
// through others. A step without " > " stays a key even if a function has that name, as B shows.
// With a limit of 2, Exact just fits, Caller would expand to a, a, b and is dropped, and Uses long
// goes because Long itself is too long.
INSTANTIATE_TEST_SUITE_P(Calls, Reduction,
    ::testing::Values(ReduceCase { "no_calls", { fn("p > A", { "a", "b" }) }, 100, { { "p > A", { "a", "b" } } } },
        ReduceCase { "nested_call",
            { fn("p > F", { "open_url", login, "click" }, { login }), fn(login, { "type", "type", "click" }) }, 100,
            { { "p > F", { "open_url", "type", "type", "click", "click" } }, { login, { "type", "type", "click" } } } },
        ReduceCase { "callee_twice",
            { fn("p > A", { "p > B", "x", "p > B" }, { "p > B", "p > B" }), fn("p > B", { "b" }) }, 100,
            { { "p > A", { "b", "x", "b" } }, { "p > B", { "b" } } } },
        ReduceCase { "diamond",
            { fn("p > A", { "p > B", "p > C" }, { "p > B", "p > C" }), fn("p > B", { "p > D", "b" }, { "p > D" }),
                fn("p > C", { "c", "p > D" }, { "p > D" }), fn("p > D", { "d1", "d2" }) },
            100,
            { { "p > A", { "d1", "d2", "b", "c", "d1", "d2" } }, { "p > B", { "d1", "d2", "b" } },
                { "p > C", { "c", "d1", "d2" } }, { "p > D", { "d1", "d2" } } } },
        ReduceCase { "self_call", { fn("p > A", { "a", "p > A" }, { "p > A" }), fn("p > Z", { "z" }) }, 100,
            { { "p > Z", { "z" } } } },
        ReduceCase {
            "mutual_calls", { fn("p > A", { "p > B" }, { "p > B" }), fn("p > B", { "p > A" }, { "p > A" }) }, 100, {} },
        ReduceCase { "cycle_below_a_caller",
            { fn("p > Top", { "t", "p > A" }, { "p > A" }), fn("p > A", { "p > B" }, { "p > B" }),
                fn("p > B", { "p > A" }, { "p > A" }), fn("p > Ok", { "o" }) },
            100, { { "p > Ok", { "o" } } } },
        ReduceCase { "missing_callee",
            { fn("p > A", { "p > Gone" }, { "p > Gone" }), fn("p > B", { "p > A" }, { "p > A" }),
                fn("p > C", { "c" }) },
            100, { { "p > C", { "c" } } } },
        ReduceCase { "step_without_marker_is_a_key", { fn("p > A", { "B", "c" }), fn("B", { "zz" }) }, 100,
            { { "p > A", { "B", "c" } }, { "B", { "zz" } } } },
        ReduceCase { "longer_than_the_test_case",
            { fn("p > Long", { "a", "a", "a" }), fn("p > Exact", { "a", "a" }),
                fn("p > Caller", { "p > Exact", "b" }, { "p > Exact" }),
                fn("p > Uses long", { "p > Long" }, { "p > Long" }) },
            2, { { "p > Exact", { "a", "a" } } } }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Reduction, AlreadyReducedFunctionStaysUnchanged)
{
    auto all = map_of({ fn("p > A", { "a" }) });
    pfu::Reducer reducer(all, 10);
    reducer.reduce_fn(all.at("p > A"));
    // Same name, different steps: the first result stands, so a function reached through several
    // callers keeps one expansion.
    reducer.reduce_fn(fn("p > A", { "other", "steps" }));
    EXPECT_EQ(reducer.reduced().at("p > A").steps, (Steps { "a" }));
}

TEST(Reduction, DoublingCallsStayBoundedByTheTestCaseLength)
{
    // Level k calls level k-1 twice: 2^60 steps unbounded, so it must stop at the limit.
    std::vector<pfu::PageFunction> fns = { fn("p > L0", { "a" }) };
    // Since each level needs the one below, the first level over the limit also removes all levels
    // above it.
    for (int k = 1; k <= 60; ++k) {
        auto prev = fmt::format("p > L{}", k - 1);
        fns.push_back(fn(fmt::format("p > L{}", k), { prev, prev }, { prev, prev }));
    }
    auto reduced = pfu::reduce_all_fns(map_of(fns), 1000);
    EXPECT_EQ(reduced.size(), 10u); // 2^9 = 512 steps fit, 2^10 = 1024 do not
    EXPECT_EQ(reduced.at("p > L9").steps.size(), 512u);
}

TEST(Reduction, LongCallChainDoesNotExhaustTheStack)
{
    std::vector<pfu::PageFunction> fns = { fn("p > C0", { "a" }) };
    // Recursion from the last function could need 100000 nested calls. Each function expands to
    // the single step "a", so the limit of 5 is never reached: it counts steps, not the depth of
    // calls.
    for (int k = 1; k <= 100000; ++k) {
        auto prev = fmt::format("p > C{}", k - 1);
        fns.push_back(fn(fmt::format("p > C{}", k), { prev }, { prev }));
    }
    auto reduced = pfu::reduce_all_fns(map_of(fns), 5);
    EXPECT_EQ(reduced.size(), fns.size());
    EXPECT_EQ(reduced.at("p > C100000").steps, (Steps { "a" }));
}

} // namespace
