/*
 * Checks how page files become a map of functions, from choosing the files to naming each function
 * and classifying its steps. Most tests write small pages into a temporary project and call
 * read_functions, which takes the project folder, the step patterns, the kind of test case and an
 * optional list of pages. Map keys join the page's path below the page folder with the function
 * name, as in "shop > cart > Good", so the keys alone show which blocks of which files were
 * accepted. Naming, line classification and the folder walk are also tested directly.
 */
#include "project/page_functions/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrion;
using namespace kestrion::test;

namespace {

struct BlockCase {
    const char* label;
    std::string content;
    std::vector<std::string> names; // sorted
};

class BlockBoundaries : public ::testing::TestWithParam<BlockCase> { };

TEST_P(BlockBoundaries, FindsExactlyTheUsableBlocks)
{
    TempDir dir;
    auto page = (dir / "page/shop/cart.page.vqmx").string();
    write_file(page, GetParam().content);
    auto map = pfu::read_functions(dir.str(), web_patterns(), "web", std::nullopt);
    EXPECT_EQ(names_of(map), GetParam().names);
}

// Placed after a faulty block as a control: the fault must cost only its own block, and this one
// must still be found.
const std::string good = block("Good()", { "Click on {{Buy}}" });
const std::vector<std::string> only_good = { "shop > cart > Good" };

// A block needs a newline before its opening carets and a plain newline after its closing ones.
// Without its first newline, First() is not found; in the adjacent case A() has already used up
// the newline that B() needs; with CRLF nothing is found. Nineteen steps are accepted and twenty
// are not. A single caret in the body spoils the block, while ^!^ is allowed. One line that
// matches no pattern drops the whole block: "::res = __Other__" fails because the function pattern
// wants the underscores at the start.
INSTANTIATE_TEST_SUITE_P(Pages, BlockBoundaries,
    ::testing::Values(BlockCase { "nineteen_steps_read", page_head + block("Long()", repeat("Click on {{Buy}}", 19)),
                          { "shop > cart > Long" } },
        BlockCase {
            "twenty_steps_skipped", page_head + block("Long()", repeat("Click on {{Buy}}", 20)) + good, only_good },
        BlockCase { "caret_in_body_not_found", page_head + block("Bad()", { "Click on {{a^b}}" }) + good, only_good },
        BlockCase {
            "caret_bang_caret_allowed", page_head + block("Odd()", { "Click on {{a^!^b}}" }), { "shop > cart > Odd" } },
        BlockCase { "crlf_lines_give_nothing", "x\r\n^^Good()\r\n\tClick on {{Buy}} \r\n\r\n^^\r\n", {} },
        BlockCase {
            "block_at_file_start_not_found", block("First()", { "Click on {{Buy}}" }).substr(1) + good, only_good },
        BlockCase { "adjacent_blocks_only_first",
            page_head + "\n^^A()\n\tClick on {{Buy}} \n\n^^\n^^B()\n\tClick on {{Buy}} \n\n^^\n",
            { "shop > cart > A" } },
        BlockCase { "empty_line_between_steps_drops_block",
            page_head + "\n^^Gap()\n\tClick on {{Buy}} \n\n\tClick on {{Buy}} \n\n^^\n" + good, only_good },
        BlockCase {
            "unclassified_step_drops_block", page_head + block("Odd()", { "Frobnicate {{Buy}}" }) + good, only_good },
        BlockCase { "platform_sections_drop_block",
            page_head + "\n^^Two()\n<<os:android>>\n\tClick on {{Buy}} \n<<>>\n\n^^\n" + good, only_good },
        BlockCase { "call_keeping_result_drops_block",
            page_head + block("Keep()", { "::res = __Other__ [[x]]" }) + good, only_good },
        BlockCase { "later_block_of_same_name_wins", page_head + good + good, only_good }),
    [](const auto& info) { return std::string(info.param.label); });

// Comment lines leave no step behind, but the block still counts as a function. "#Click on
// {{Buy}}" is a comment as well, since the click pattern is anchored to the start of the line.
TEST(PageBlocks, CommentOnlyAndHeaderOnlyBlocksHaveNoSteps)
{
    TempDir dir;
    auto page = (dir / "page/a.page.vqmx").string();
    write_file(page, page_head + block("Note()", { "# just a comment", "#Click on {{Buy}}" }) + "\n^^Bare()\n^^\n");
    auto map = pfu::read_functions(dir.str(), web_patterns(), "web", std::nullopt);
    ASSERT_EQ(names_of(map), (std::vector<std::string> { "a > Bare", "a > Note" }));
    EXPECT_TRUE(map["a > Note"].steps.empty());
    EXPECT_TRUE(map["a > Note"].dependencies.empty());
    EXPECT_TRUE(map["a > Bare"].steps.empty());
    EXPECT_EQ(map["a > Note"].file_path, page);
}

// An ordinary step is stored as its pattern's key, a call as the full name of the function called,
// without its arguments. "__Open menu__" gets the prefix of the page it stands on, while "__auth >
// menu > Close__" keeps its own. Repeated calls stay repeated, in order, in both steps and
// dependencies, and the comment vanishes.
TEST(PageBlocks, StepsAreKeysAndCallsAreNames)
{
    TempDir dir;
    auto page = (dir / "page/auth/login.page.vqmx").string();
    write_file(page,
        page_head
            + block("Login as user(username:string, password:string)",
                { "--Open URL-- [[https://shop.test]]", "Type [[admin]] in {{User}}", "# disabled",
                    "__Open menu__ ::a:: [[x]] ::b::", "__auth > menu > Close__ [[y]]", "__Open menu__",
                    "Click on {{Go}}" }));
    auto map = pfu::read_functions(dir.str(), web_patterns(), "web", std::nullopt);
    ASSERT_EQ(map.size(), 1u);
    const auto& f = map.begin()->second;
    EXPECT_EQ(f.name, "auth > login > Login as user");
    EXPECT_EQ(f.steps,
        (std::vector<std::string> { "open_url", "type", "auth > login > Open menu", "auth > menu > Close",
            "auth > login > Open menu", "click" }));
    EXPECT_EQ(f.dependencies,
        (std::vector<std::string> { "auth > login > Open menu", "auth > menu > Close", "auth > login > Open menu" }));
}

TEST(PageBlocks, UncompilablePatternsNeverMatchAndOthersStillDo)
{
    TempDir dir;
    auto page = (dir / "page/a.page.vqmx").string();
    // The step of Lost() is the very text of the broken pattern, so the block would survive if a
    // pattern that fails to compile were compared literally instead.
    write_file(page, page_head + block("Ok()", { "Click on {{Buy}}" }) + block("Lost()", { "(((" }));
    TextMap patterns = { { "broken", "(((" }, { "also_broken", "[z-a]" }, { "click", R"(^Click on \{\{.+\}\}$)" } };
    auto map = pfu::read_functions(dir.str(), patterns, "web", std::nullopt);
    ASSERT_EQ(names_of(map), (std::vector<std::string> { "a > Ok" }));
    EXPECT_EQ(map["a > Ok"].steps, (std::vector<std::string> { "click" }));
}

TEST(PageBlocks, PatternsAreTriedInTheCallersOrder)
{
    TextMap first_wide = { { "any", "." }, { "click", "^Click" } };
    // Here the order differs from the alphabetical one, so a container sorted by key would wrongly
    // answer "any" in both cases.
    TextMap first_narrow = { { "click", "^Click" }, { "any", "." } };
    EXPECT_EQ(pfu::get_line_key("\t Click on {{Buy}} ", pfu::LinePatterns(first_wide)), "any");
    EXPECT_EQ(pfu::get_line_key("\t Click on {{Buy}} ", pfu::LinePatterns(first_narrow)), "click");
    // Anchors mean the whole trimmed line; the trim takes Unicode white space too.
    EXPECT_EQ(pfu::get_line_key("\u00a0Click\u3000", pfu::LinePatterns(TextMap { { "k", "^Click$" } })), "k");
    EXPECT_EQ(pfu::get_line_key("", pfu::LinePatterns(TextMap {})), std::nullopt);
}

// Without patterns no step can be classified, so the block with a step is dropped, while the one
// without lines has nothing that could fail.
TEST(PageBlocks, EmptyPatternsKeepOnlyHeaderOnlyBlocks)
{
    TempDir dir;
    write_file(dir / "page/a.page.vqmx", page_head + block("Steps()", { "Click on {{Buy}}" }) + "\n^^Bare()\n^^\n");
    auto map = pfu::read_functions(dir.str(), {}, "web", std::nullopt);
    EXPECT_EQ(names_of(map), (std::vector<std::string> { "a > Bare" }));
}

struct NameCase {
    const char* label;
    std::string page, proj, line, expected;
};

class FunctionNames : public ::testing::TestWithParam<NameCase> { };

TEST_P(FunctionNames, FollowBothRules)
{
    const auto& c = GetParam();
    EXPECT_EQ(pfu::get_function_name(c.page, c.proj, c.line), c.expected);
}

const std::string login = "/work/shop/page/auth/login.page.vqmx";

// The name ends at the parameter list, and the page's path and name go in front unless the line
// already carries a qualified name. A header with "->" gets no page prefix. Variables are removed
// from the first :: to the last, so "Open ::x:: mid ::y:: menu" loses "mid" too and keeps both
// outer blanks, giving "Open  menu". A lone ::, as in "Card::Open card", is left alone.
INSTANTIATE_TEST_SUITE_P(Names, FunctionNames,
    ::testing::Values(NameCase { "header_with_parameters", login, "/work/shop",
                          "Login as user(username:string, password:string)", "auth > login > Login as user" },
        NameCase { "project_path_with_separator", login, "/work/shop/",
            "Login as user(username:string, password:string)", "auth > login > Login as user" },
        NameCase { "call_line_by_page", login, "/work/shop", "__Login as user__ [[admin]] [[pw]]",
            "auth > login > Login as user" },
        NameCase { "qualified_call_line", "/work/shop/page/cart.component.vqmx", "/work/shop",
            "__auth > login > Login as user__ [[admin]]", "auth > login > Login as user" },
        NameCase {
            "return_type_drops_page_path", login, "/work/shop", "Get token(user:string) -> string", "Get token" },
        NameCase { "mobile_page", "/work/shop/page/app/home.mpage.vqmx", "/work/shop", "Swipe(n:number)",
            "app > home > Swipe" },
        NameCase {
            "mobile_component", "/work/shop/page/app/bar.mcomponent.vqmx", "/work/shop", "Tap()", "app > bar > Tap" },
        NameCase { "variables_removed", login, "/work/shop", "Open ::x:: mid ::y:: menu", "auth > login > Open  menu" },
        NameCase {
            "custom_type_kept", login, "/work/shop", "Card::Open card(x:string)", "auth > login > Card::Open card" }),
    [](const auto& info) { return std::string(info.param.label); });

// Every file holds the same function F, so the prefix of a key tells which file it came from.
class PageLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* rel : { "page/w/a.page.vqmx", "page/w/b.component.vqmx", "page/m/c.mpage.vqmx",
                 "page/m/d.mcomponent.vqmx", "page/.hidden/e.page.vqmx", "page/w/f.page.vqmx.bak", "elsewhere/g.txt" })
            write_file(m_dir / rel, page_head + block("F()", { "Click on {{Buy}}" }));
    }
    std::vector<std::string> walked(const std::string& type)
    {
        auto map = pfu::read_functions(m_dir.str(), web_patterns(), type, std::nullopt);
        return names_of(map);
    }
    TempDir m_dir;
};

// Only the exact lower-case "mobile" selects the mobile suffixes; other values, even "Mobile", get
// the web pages and components. Hidden folders are walked too.
TEST_F(PageLists, KindOfTestCaseSelectsTheFiles)
{
    std::vector<std::string> web = { ".hidden > e > F", "w > a > F", "w > b > F" };
    EXPECT_EQ(walked("web"), web);
    EXPECT_EQ(walked("api"), web);
    EXPECT_EQ(walked("Mobile"), web);
    EXPECT_EQ(walked("mobile"), (std::vector<std::string> { "m > c > F", "m > d > F" }));
}

TEST_F(PageLists, GivenPagesAreReadWhateverTheirSuffix)
{
    auto bak = (m_dir / "page/w/f.page.vqmx.bak").string();
    auto txt = (m_dir / "elsewhere/g.txt").string();
    auto map = pfu::read_functions(m_dir.str(), web_patterns(), "mobile", std::vector<std::string> { bak, txt });
    ASSERT_EQ(map.size(), 2u);
    for (const auto& [name, f] : map)
        EXPECT_TRUE(f.file_path == bak || f.file_path == txt) << f.file_path;
    // An empty list is not the same as no list: it reads nothing, whereas std::nullopt walks the
    // page folder.
    EXPECT_TRUE(pfu::read_functions(m_dir.str(), web_patterns(), "web", std::vector<std::string> {}).empty());
}

// The suffix is not part of the name, so login.page.vqmx and login.component.vqmx both give "auth
// > login > Login". The order of the list decides, and the later entry replaces path and steps
// together.
TEST_F(PageLists, LaterPageReplacesEarlierFunctionOfTheSameName)
{
    auto page = (m_dir / "page/auth/login.page.vqmx").string();
    auto comp = (m_dir / "page/auth/login.component.vqmx").string();
    write_file(page, page_head + block("Login()", { "Click on {{A}}" }));
    write_file(comp, page_head + block("Login()", { "Click on {{B}}", "Click on {{B}}" }));
    auto map = pfu::read_functions(m_dir.str(), web_patterns(), "web", std::vector<std::string> { page, comp });
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map["auth > login > Login"].file_path, comp);
    EXPECT_EQ(map["auth > login > Login"].steps.size(), 2u);
}

TEST_F(PageLists, UnreadableAndNonUtf8FilesContributeNothing)
{
    write_file(m_dir / "page/w/bad.page.vqmx", "\xff\xfe" + block("Bad()", { "Click on {{Buy}}" }));
    // A folder whose name ends like a page must not be taken for a file or stop the walk.
    std::filesystem::create_directories(m_dir / "page/w/dir.page.vqmx");
    auto names = walked("web");
    EXPECT_EQ(std::count(names.begin(), names.end(), "w > bad > Bad"), 0);
    EXPECT_TRUE(pfu::read_functions("/nonexistent/project", web_patterns(), "web", std::nullopt).empty());
}

TEST_F(PageLists, LinkCycleEndsAndOtherLinksAreFollowed)
{
    namespace fs = std::filesystem;
    // Points to a folder above itself; entering it would list the pages again under page/w/loop
    // and never reach an end.
    fs::create_directory_symlink(m_dir / "page", m_dir / "page/w/loop");
    // A link to itself cannot be resolved, so the walk has to pass over the error and go on.
    fs::create_directory_symlink(m_dir / "page/w/self", m_dir / "page/w/self");
    write_file(m_dir / "shared/s.page.vqmx", page_head + block("S()", { "Click on {{Buy}}" }));
    // This link leaves the page folder without a cycle, so it is followed, and its page is
    // reported under the link's path, not the real one.
    fs::create_directory_symlink(m_dir / "shared", m_dir / "page/linked");
    std::vector<std::string> paths;
    pfu::get_page_paths(m_dir / "page", "web", paths);
    std::sort(paths.begin(), paths.end());
    auto p = [&](const char* rel) { return (m_dir / rel).string(); };
    EXPECT_EQ(paths,
        (std::vector<std::string> { p("page/.hidden/e.page.vqmx"), p("page/linked/s.page.vqmx"),
            p("page/w/a.page.vqmx"), p("page/w/b.component.vqmx") }));
}

} // namespace
