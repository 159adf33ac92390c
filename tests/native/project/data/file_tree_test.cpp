/*
 * Checks the folder tree built by get_file_tree: which entries appear, how they are typed and
 * ordered, and how nodes are written as JSON. Tests create small folders on disk and flatten the
 * tree through listing() into lines, so that one vector comparison covers presence, type and order
 * together. Where a node's own members matter, they call get_file_tree directly. Its three flags,
 * in order, admit reserved folders, hide empty ones and mark folders as expanded.
 */
#include "common/test_env.hpp"
#include "project/fileutils.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestrion;
using namespace kestrion::test;
using kestrion::fileutils::FileNode;

namespace {

// The tree below the top node as "relative/path[:type]" lines in answer order; directories
// end with "/".
void flatten(const FileNode& n, const std::string& top, std::vector<std::string>& out)
{
    for (auto& l : n.links) {
        // Cuts top and the slash after it, so /p/a/x under /p gives a/x. That is why top must come
        // without a trailing slash and is passed down unchanged.
        std::string rel = l.path.substr(top.size() + 1);
        if (l.type == "DIR")
            out.push_back(rel + "/");
        else
            out.push_back(l.type.empty() ? rel : rel + ":" + l.type);
        flatten(l, top, out);
    }
}

std::vector<std::string> listing(
    const std::string& top, const TextMap& types, bool allow_all = false, bool hide_empty = false)
{
    std::vector<std::string> out;
    flatten(fileutils::get_file_tree(top, types, {}, allow_all, hide_empty, false), top, out);
    return out;
}

// Type names mapped to file suffixes. The suffixes also act as the filter: a file that matches
// none of them is not listed.
const TextMap kTc { { "DIR", "" }, { "TC", ".tc.vqmx" } };

} // namespace

TEST(FileTree, ReservedFoldersAtEveryDepth)
{
    TempDir d;
    // snapshots and ke__autoheal are reserved as whole names in exactly this case, __images_ and
    // __attachments_ as prefixes. So snapshotsX and __images stay visible, while __images_x does
    // not.
    for (auto dir : { "snapshots", "__images_", "__images_x", "__attachments_y", "ke__autoheal", "snapshotsX",
             "ke__autoheal2", "Snapshots", "__images", "deep/snapshots", "deep/__attachments_z" })
        write_file(d / dir / "t.tc.vqmx", "");
    auto hidden = listing(d.str(), kTc);
    EXPECT_EQ(hidden,
        (std::vector<std::string> { "__images/", "__images/t.tc.vqmx:TC", "deep/", "ke__autoheal2/",
            "ke__autoheal2/t.tc.vqmx:TC", "Snapshots/", "Snapshots/t.tc.vqmx:TC", "snapshotsX/",
            "snapshotsX/t.tc.vqmx:TC" }));
    auto all = listing(d.str(), kTc, true);
    // Eleven folders with one file each make 22 lines, and deep adds one more as the parent of two
    // of them.
    EXPECT_EQ(all.size(), 11u * 2 + 1);
}

TEST(FileTree, TildeDollarPrefixAlwaysSkipped)
{
    TempDir d;
    // The skipped prefix includes the quotes. It is dropped even with reserved folders allowed,
    // while a plain ~$ is an ordinary name.
    write_file(d / "'~$'lock.tc.vqmx", "");
    write_file(d / "'~$'dir/a.tc.vqmx", "");
    write_file(d / "~$plain.tc.vqmx", "");
    for (bool allow : { false, true })
        EXPECT_EQ(listing(d.str(), kTc, allow), std::vector<std::string> { "~$plain.tc.vqmx:TC" }) << allow;
}

TEST(FileTree, EmptyDirectories)
{
    TempDir d;
    write_file(d / "only_other/readme.md", "");
    fs::create_directories(d / "nested/empty/deeper");
    write_file(d / "kept/a.tc.vqmx", "");
    // Hiding works from the bottom up: deeper is empty, so empty and then nested count as empty
    // too. only_other goes as well, since its readme is not of a listed type.
    EXPECT_EQ(listing(d.str(), kTc, false, true), (std::vector<std::string> { "kept/", "kept/a.tc.vqmx:TC" }));
    EXPECT_EQ(listing(d.str(), kTc, false, false),
        (std::vector<std::string> {
            "kept/", "kept/a.tc.vqmx:TC", "nested/", "nested/empty/", "nested/empty/deeper/", "only_other/" }));

    auto top = fileutils::get_file_tree((d / "nested").string(), kTc, {}, false, true, false);
    // The top node cannot be left out of its own answer, so an empty one is marked by this key
    // instead of its path.
    EXPECT_EQ(top.key, "__QZP__EMPTY__");
    EXPECT_TRUE(top.links.empty());
    auto shown = fileutils::get_file_tree((d / "nested").string(), kTc, {}, false, false, false);
    EXPECT_EQ(shown.key, (d / "nested").string());
}

TEST(FileTree, OrderDirectoriesFirstThenLowerCasedName)
{
    TempDir d;
    // Lower-cased, B sorts after ab, where plain byte order would put it first. A dot sorts before
    // b, so the longer a.tc.vqmx.tc.vqmx still precedes ab.
    for (auto f : { "B.tc.vqmx", "a.tc.vqmx", "ab.tc.vqmx", "Ä.tc.vqmx", "a.tc.vqmx.tc.vqmx" })
        write_file(d / f, "");
    fs::create_directories(d / "b");
    fs::create_directories(d / "A");
    EXPECT_EQ(listing(d.str(), kTc),
        (std::vector<std::string> {
            "A/", "b/", "a.tc.vqmx:TC", "a.tc.vqmx.tc.vqmx:TC", "ab.tc.vqmx:TC", "B.tc.vqmx:TC", "Ä.tc.vqmx:TC" }));
}

TEST(FileTree, ExpansionAndNodeShape)
{
    TempDir d;
    write_file(d / "sub/x.tc.vqmx", "");
    auto sub = (d / "sub").string();
    struct Case {
        // A preference must equal the node path exactly, so the one with a trailing slash expands
        // nothing.
        std::vector<std::string> prefs;
        bool expand_all, expanded;
    } cases[] = { { { sub }, false, true }, { { sub + "/" }, false, false }, { {}, false, false }, { {}, true, true } };
    for (auto& c : cases) {
        auto t = fileutils::get_file_tree(d.str() + "/", kTc, c.prefs, false, false, c.expand_all);
        ASSERT_EQ(t.links.size(), 1u);
        EXPECT_EQ(t.links[0].is_expanded, c.expanded);
        EXPECT_EQ(t.links[0].path, sub) << "no doubled separator";
        EXPECT_EQ(t.name, d.path().filename().string());
    }
    auto t = fileutils::get_file_tree(sub, kTc, {}, false, false, true);
    // Doubled braces are literal for fmt, and {0} is the folder path. The file reports isExpanded
    // false even when everything is to be expanded.
    EXPECT_EQ(t.to_json(),
        Json::parse(fmt::format(
            R"({{"name":"sub","path":"{0}","key":"{0}","links":[{{"name":"x.tc.vqmx",
        "path":"{0}/x.tc.vqmx","key":"{0}/x.tc.vqmx","links":[],"type":"TC","isExpanded":false}}],
        "type":"DIR","isExpanded":true}})",
            sub)));
}

TEST(FileTree, TypeIsLongestExactSuffix)
{
    TempDir d;
    for (auto f : { "a.web.tc.vqmx", "b.api.tc.vqmx", "c.mobile.tc.vqmx", "d.tc.vqmx", "E.PAGE.VQMX", "f.const.vqmx",
             "g.json", "h.txt" })
        write_file(d / f, "");
    TextMap types { { "DIR", "" }, { "TC", ".tc.vqmx" }, { "WEB", ".web.tc.vqmx" }, { "API", ".api.tc.vqmx" },
        { "MOBILE", ".mobile.tc.vqmx" }, { "PAGE", ".page.vqmx" }, { "CONST1", ".const.vqmx" },
        { "CONST2", ".const.vqmx" }, { "JSON", ".json" } };
    // a.web.tc.vqmx ends in two known suffixes and takes the longer. E.PAGE.VQMX passes the
    // filter, which ignores case, but gets no type because typing does not. The two equal suffixes
    // resolve to CONST1.
    EXPECT_EQ(listing(d.str(), types),
        (std::vector<std::string> { "a.web.tc.vqmx:WEB", "b.api.tc.vqmx:API", "c.mobile.tc.vqmx:MOBILE", "d.tc.vqmx:TC",
            "E.PAGE.VQMX", "f.const.vqmx:CONST1", "g.json:JSON" }));
    EXPECT_EQ(listing(d.str(), { { "DIR", "" } }), std::vector<std::string> {});
    // An empty map means no filter, so all eight files appear without a type, whereas the map
    // above with DIR alone lists none.
    EXPECT_EQ(listing(d.str(), {}).size(), 8u);
    EXPECT_EQ(listing(d.str(), {}).front(), "a.web.tc.vqmx");
}

TEST(FileTree, ExtensionFilter)
{
    struct Case {
        std::string path;
        std::vector<std::string> exts;
        // With types holding DIR alone, the empty suffix no longer matches a.txt. A path that is
        // not UTF-8 fails against .txt although it ends in it, but passes when there are no
        // suffixes to check.
        std::optional<std::vector<std::string>> types;
        bool match;
    } cases[] = {
        { "/p/a.TC.VQMX", { ".tc.vqmx" }, std::nullopt, true },
        { "/p/a.tc.vqmx", { ".TC.vqmx" }, std::nullopt, true },
        { "/p/ÄB.TXT", { "äb.txt" }, std::nullopt, true },
        { "/p/a.txt", { ".tc.vqmx", ".txt" }, std::nullopt, true },
        { "/p/a.txt", { ".md" }, std::nullopt, false },
        { "/p/a.txt", { "" }, std::vector<std::string> { "DIR" }, false },
        { "/p/a.txt", { "" }, std::nullopt, true },
        { "/p/a\xff.txt", { ".txt" }, std::nullopt, false },
        { "/p/a\xff.txt", {}, std::nullopt, true },
    };
    for (auto& c : cases)
        EXPECT_EQ(fileutils::is_extensions_match(c.path, c.exts, c.types), c.match) << c.path;
}

TEST(FileTree, LinksFifosAndUndecodableNames)
{
    TempDir d;
    write_file(d / "proj/pages/p.tc.vqmx", "");
    write_file(d / "shared/s.tc.vqmx", "");
    // Seen from proj/pages this points at proj, the top folder; following it or loop would never
    // end.
    fs::create_directory_symlink("..", d / "proj/pages/up");
    fs::create_directory_symlink(d / "proj", d / "proj/pages/loop");
    fs::create_directory_symlink(d / "shared", d / "proj/shared");
    fs::create_symlink(d / "nowhere.tc.vqmx", d / "proj/dangling.tc.vqmx");
    // Opening a fifo with no writer blocks, so this test would hang if listing opened the files
    // for reading.
    ASSERT_EQ(::mkfifo((d / "proj/pipe.tc.vqmx").c_str(), 0600), 0);
    write_file(d / "proj/bad\xff.tc.vqmx", "");
    auto top = (d / "proj").string();
    // Links back to an ancestor are left out; other links are followed.
    EXPECT_EQ(listing(top, kTc),
        (std::vector<std::string> { "pages/", "pages/p.tc.vqmx:TC", "shared/", "shared/s.tc.vqmx:TC",
            "dangling.tc.vqmx:TC", "pipe.tc.vqmx:TC" }));
    auto all = listing(top, {});
    // The stray byte comes out as U+FFFD. The name shows only here, without types, because an
    // undecodable name matches no suffix.
    EXPECT_NE(std::find(all.begin(), all.end(), "bad\xEF\xBF\xBD.tc.vqmx"), all.end());
}

// The reply is written as text; it must be the very bytes of the values it stands for.
TEST(FileTree, JsonTextIsTheValuesText)
{
    TempDir d;
    for (auto name : { "a \"quoted\" \\ name.tc.vqmx", "Grüße 日本 🎉.tc.vqmx", "tab\there.tc.vqmx", "bad\xff.tc.vqmx",
             "deep/er/x.tc.vqmx", "empty/" })
        if (std::string(name).ends_with("/"))
            fs::create_directories(d / name);
        else
            write_file(d / name, "");
    for (bool hide : { false, true }) {
        auto t = fileutils::get_file_tree(d.str(), kTc, { (d / "deep").string() }, true, hide, false);
        auto text = t.json_text();
        // A member added, renamed or reordered in only one of the two outputs fails here.
        EXPECT_EQ(std::string(text.begin(), text.end()), dump_json(t.to_json()));
    }
}

TEST(FileTree, NotADirectory)
{
    TempDir d;
    write_file(d / "file.tc.vqmx", "");
    for (auto path : { (d / "file.tc.vqmx").string(), (d / "missing").string() }) {
        auto t = fileutils::get_file_tree(path, kTc, {}, false, true, false);
        EXPECT_EQ(t.type, "DIR");
        // A file or a missing path is no error: it gives the same marked node as an empty folder,
        // or its plain path as key when empty folders are shown.
        EXPECT_EQ(t.key, "__QZP__EMPTY__");
        EXPECT_TRUE(t.links.empty());
        EXPECT_EQ(fileutils::get_file_tree(path, kTc, {}, false, false, false).key, path);
    }
}
