/*
 * Checks the search that finds where the full step list of a known function occurs as a run of
 * consecutive steps in a test. The Search tests work in memory and compare answers with
 * hand-written triples or with naive(), a slow reference that tries every window. The Project
 * tests write page files to a temporary folder, so reading pages and expanding calls are covered
 * too, up to a request sent through the host. Indices in the answers count from 1 and the end is
 * exclusive: a match on the first two steps is start 1, end 3.
 */
#include "common/host.hpp"
#include "project/function_trie.hpp"
#include "project/page_functions/fixtures.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <thread>

using namespace kestrion;
using namespace kestrion::test;

namespace {

using Steps = std::vector<std::string>;

// (startIdx, endIdx, funcName) of each candidate, in answer order.
using Hit = std::tuple<std::uint64_t, std::uint64_t, std::string>;

// Drops the path and the dependencies, so a test that goes through here compares window and name
// alone.
std::vector<Hit> hits(const std::vector<pfu::SearchedFunction>& found)
{
    std::vector<Hit> out;
    for (const auto& f : found)
        out.emplace_back(f.start_idx, f.end_idx, f.func_name);
    return out;
}

std::vector<Hit> search(const std::vector<pfu::PageFunction>& fns, const Steps& steps)
{
    return hits(pfu::find_candidates(map_of(fns), steps));
}

// The window-by-window reference: one walk from the root per window.
std::vector<pfu::SearchedFunction> naive(const pfu::FunctionMap& reduced, const Steps& steps)
{
    // Built from the same map that find_candidates gets, so a difference between the two answers
    // lies in how the windows are walked.
    FunctionTrie trie;
    for (const auto& [name, f] : reduced)
        trie.insert(f);
    std::vector<pfu::SearchedFunction> out;
    // Both bounds count from 0 with the end exclusive, and the record adds one to each: start 0,
    // end 2 becomes 1, 3. Forty steps take 40 * 41 / 2 = 820 walks. With no steps the body does
    // not run.
    for (std::size_t start = 0; start < steps.size(); ++start)
        for (std::size_t end = start + 1; end <= steps.size(); ++end)
            for (const auto& f : trie.matches_steps(steps, start, end))
                out.push_back({ start + 1, end + 1, f.name, f.file_path, f.dependencies });
    return out;
}

TEST(Search, AnswersEveryWindowByStartThenEnd)
{
    // At start 1 the shorter G ends before F does, so it is answered first although F was listed
    // first. Start 2 is "b", which begins neither function, and start 3 repeats the pair two
    // places later.
    EXPECT_EQ(search({ fn("p > F", { "a", "b" }), fn("p > G", { "a" }) }, { "a", "b", "a", "b" }),
        (std::vector<Hit> { { 1, 2, "p > G" }, { 1, 3, "p > F" }, { 3, 4, "p > G" }, { 3, 5, "p > F" } }));
}

TEST(Search, OnlyWholeStepListsMatch)
{
    std::vector<pfu::PageFunction> abc = { fn("p > F", { "a", "b", "c" }) };
    // The steps run out inside F, and a prefix of a function is no match.
    EXPECT_TRUE(search(abc, { "a", "b" }).empty());
    // The unmatched "d" after the run does no harm; the end index 4 is its position, one past the
    // last matched step.
    EXPECT_EQ(search(abc, { "a", "b", "c", "d" }), (std::vector<Hit> { { 1, 4, "p > F" } }));
    // Adjacent matches share a number: the first ends at 4, exclusive, and the second starts
    // there.
    EXPECT_EQ(
        search(abc, { "a", "b", "c", "a", "b", "c" }), (std::vector<Hit> { { 1, 4, "p > F" }, { 4, 7, "p > F" } }));
    // Steps are compared exactly: neither letter case nor the trailing space in the next check is
    // forgiven.
    EXPECT_TRUE(search(abc, { "A", "b", "c" }).empty());
    EXPECT_TRUE(search(abc, { "a", "b", "c " }).empty());
    EXPECT_TRUE(search(abc, {}).empty());
    // A function without steps sits in the root and never answers.
    EXPECT_TRUE(search({ fn("p > Empty", {}) }, { "a" }).empty());
}

TEST(Search, FunctionsSharingStepsAreAllAnswered)
{
    auto got = search({ fn("p > F", { "a" }), fn("p > G", { "a" }) }, { "a" });
    // Both hits have the same window, and this test does not fix their order, so it sorts before
    // comparing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<Hit> { { 1, 2, "p > F" }, { 1, 2, "p > G" } }));
}

TEST(Search, OneWalkPerStartMatchesTheWindowReference)
{
    // The fixed seed repeats the same cases with the same standard library, so the round number in
    // a failure is enough to find the case again.
    std::mt19937 rng(20261215);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Steps alphabet = { "a", "b", "c", "d" };
    for (int round = 0; round < 300; ++round) {
        std::vector<pfu::PageFunction> fns;
        // Zero functions is a possible draw, as are functions without steps and an empty test
        // below.
        int count = pick(0, 12);
        for (int i = 0; i < count; ++i) {
            Steps steps(static_cast<std::size_t>(pick(0, 5)));
            for (auto& s : steps)
                s = alphabet[static_cast<std::size_t>(pick(0, 3))];
            // The index keeps names unique, which makes window plus name a full order for the
            // sorts below. Dependencies repeat every three functions.
            fns.push_back(fn(fmt::format("p > F{}", i), steps, { fmt::format("dep{}", i % 3) }));
        }
        Steps test_steps(static_cast<std::size_t>(pick(0, 40)));
        // Drawn from "a" to "c" while functions may also hold "d", so some functions share a
        // beginning with the test but cannot match.
        for (auto& s : test_steps)
            s = alphabet[static_cast<std::size_t>(pick(0, 2))];
        auto reduced = map_of(fns);
        auto got = pfu::find_candidates(reduced, test_steps);
        auto want = naive(reduced, test_steps);
        auto window = [](const auto& f) { return std::pair(f.start_idx, f.end_idx); };
        // Must come before the sorts, which would hide a wrong window order. Equal windows pass,
        // as the comparison is strict.
        ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), [&](auto& x, auto& y) { return window(x) < window(y); }));
        // Functions of one window come in tree insertion order, which follows the map's.
        auto by_window_then_name = [&](auto& x, auto& y) {
            return std::tuple(x.start_idx, x.end_idx, x.func_name) < std::tuple(y.start_idx, y.end_idx, y.func_name);
        };
        std::sort(got.begin(), got.end(), by_window_then_name);
        std::sort(want.begin(), want.end(), by_window_then_name);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

TEST(Search, JsonHasTheRecordsMembersInOrder)
{
    // The dumped text is compared, so the order and spelling of the members count as well as their
    // values.
    pfu::SearchedFunction f { 2, 4, "a > F", "/p/page/a.page.vqmx", { "a > G" } };
    EXPECT_EQ(dump_json(pfu::to_json(std::vector { f })),
        R"([{"startIdx":2,"endIdx":4,"funcName":"a > F","filepath":"/p/page/a.page.vqmx","dependencies":["a > G"]}])");
}

// A project with a page whose function calls one on another page, and one whose callee is missing.
class Project : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture, so every test has its own folder and pages.
    void SetUp() override
    {
        write_file(m_dir / "page/auth/login.page.vqmx",
            page_head + block("Login(user:string)", { "Type [[u]] in {{User}}", "Click on {{Go}}" }));
        write_file(m_dir / "page/shop/cart.page.vqmx",
            page_head
                + block(
                    "Checkout()", { "--Open URL-- [[/cart]]", "__auth > login > Login__ [[u]]", "Click on {{Pay}}" })
                + block("Broken()", { "Click on {{Pay}}", "__auth > login > Nobody__" }));
    }
    TempDir m_dir;
};

TEST_F(Project, CallsAreMatchedByTheirExpandedSteps)
{
    // Checkout expands to open_url, then Login's type and click, then its own click: four steps,
    // window 1 to 5. Login is also found inside that window, at 2, and again at 5. Broken has no
    // hit because its callee does not exist.
    Steps steps = { "open_url", "type", "click", "click", "type", "click" };
    auto found = pfu::candidate_fns(m_dir.str(), steps, web_patterns(), "web", std::nullopt);
    EXPECT_EQ(hits(found),
        (std::vector<Hit> {
            { 1, 5, "shop > cart > Checkout" }, { 2, 4, "auth > login > Login" }, { 5, 7, "auth > login > Login" } }));
    EXPECT_EQ(found[0].filepath, (m_dir / "page/shop/cart.page.vqmx").string());
    EXPECT_EQ(found[0].dependencies, (Steps { "auth > login > Login" }));
    // Only the page named: the callee's page is not read, so Checkout cannot be expanded.
    auto cart = std::vector<std::string> { (m_dir / "page/shop/cart.page.vqmx").string() };
    // Login is absent as well, since the page that defines it was not named.
    EXPECT_TRUE(pfu::candidate_fns(m_dir.str(), steps, web_patterns(), "web", cart).empty());
}

TEST_F(Project, ConcurrentCallsKeepTheirOwnResults)
{
    Steps first = { "type", "click" };
    Steps second = { "open_url", "type", "click", "click" };
    auto expect_first = pfu::to_json(pfu::candidate_fns(m_dir.str(), first, web_patterns(), "web", std::nullopt));
    auto expect_second = pfu::to_json(pfu::candidate_fns(m_dir.str(), second, web_patterns(), "web", std::nullopt));
    // The sizes differ and neither is zero, so a result that leaked from one call into the other
    // could not pass unnoticed.
    ASSERT_EQ(expect_first.size(), 1u);
    ASSERT_EQ(expect_second.size(), 2u);
    for (int round = 0; round < 20; ++round) {
        Json a, b;
        std::thread ta([&] { a = pfu::get_candidate_fns(m_dir.str(), first, web_patterns(), "web", std::nullopt); });
        std::thread tb([&] { b = pfu::get_candidate_fns(m_dir.str(), second, web_patterns(), "web", std::nullopt); });
        // Both threads are joined before the assertions: the results are complete by then, and an
        // early return cannot destroy a running thread.
        ta.join();
        tb.join();
        ASSERT_EQ(a, expect_first);
        ASSERT_EQ(b, expect_second);
    }
}

TEST_F(Project, CommandAnswersThroughTheHost)
{
    IsolatedEnv env;
    // The patterns have to travel inside the request, so the map is copied into a JSON object.
    Json patterns = Json::object();
    for (const auto& [key, re] : web_patterns())
        patterns[key] = re;
    auto call = [&](long id, Json args) {
        return Json { { "id", id }, { "cmd", "get_candidate_fns" }, { "args", args } };
    };
    auto run = run_host({
        call(1,
            { { "projPath", m_dir.str() }, { "testSteps", { "type", "click" } }, { "syntaxPatterns", patterns },
                { "testCaseType", "web" } }),
        call(2,
            { { "projPath", "/nonexistent" }, { "testSteps", { "type" } }, { "syntaxPatterns", patterns },
                { "testCaseType", "web" }, { "pages", Json::array() } }),
        call(3,
            { { "projPath", m_dir.str() }, { "testSteps", Json::array() }, { "syntaxPatterns", patterns },
                { "testCaseType", "web" } }),
    });
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto login = (m_dir / "page/auth/login.page.vqmx").string();
    // Doubled braces are literal ones for fmt. The path is inserted unescaped, which works while
    // it holds no character that JSON escapes.
    EXPECT_EQ(dump_json(run.replies[1]),
        fmt::format(R"({{"id":1,"ok":true,"value":[{{"startIdx":1,"endIdx":3,"funcName":"auth > login > Login",)"
                    R"("filepath":"{}","dependencies":[]}}]}})",
            login));
    // A project folder that does not exist, here with an empty page list, is answered with an
    // empty list and not an error.
    EXPECT_EQ(run.replies[2]["value"], Json::array());
    EXPECT_EQ(run.replies[3]["value"], Json::array());
}

} // namespace
