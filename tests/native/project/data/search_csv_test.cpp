/*
 * Checks the file search, CSV export and permission helper of fileutils against real files in
 * temporary folders. Most search cases go through a helper that turns absolute results into sorted
 * relative names, so expected lists stay short. The export cases share a fixture whose home folder
 * holds a user-dirs configuration, which decides where the CSV file lands and which path the
 * success message shows. Error texts are compared exactly, so rewording one breaks a test.
 */
#include "common/test_env.hpp"
#include "project/fileutils.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// Cuts the root and the slash after it from each path, then sorts by byte value: the apostrophe
// comes before letters, and sub/B before sub/c.
std::vector<std::string> search(const TempDir& d, const std::string& text, std::vector<std::string> exts, bool content)
{
    auto found = fileutils::search_text_in_files(text, d.str(), exts, content);
    for (auto& f : found)
        f = f.substr(d.str().size() + 1);
    std::sort(found.begin(), found.end());
    return found;
}

using Names = std::vector<std::string>;

} // namespace

// Extensions match in any letter case, as sub/B.TC.VQMX shows, but the text is case sensitive:
// login does not find the Login in a.tc.vqmx. With content off the text plays no part. With
// content on, even an empty text drops latin1.tc.vqmx, which is not UTF-8. An empty extension list
// filters nothing, yet ke__snaps.json stays out at both depths.
TEST(Search, NamesContentAndReservedPlaces)
{
    TempDir d;
    write_file(d / "a.tc.vqmx", "open the Login page");
    write_file(d / "sub/B.TC.VQMX", "login");
    write_file(d / "sub/c.page.vqmx", "login");
    write_file(d / "latin1.tc.vqmx", "login \xe9t\xe9");
    write_file(d / "'~$'x.tc.vqmx", "login");
    write_file(d / "ke__snaps.json", "login");
    write_file(d / "data/ke__snaps.json", "login");
    // Each reserved folder holds a file that would otherwise match, so entering one adds an
    // unexpected name. deep/snapshots extends the rule below the root.
    for (auto reserved : { "snapshots", "__images_1", "__attachments_2", "ke__autoheal", "deep/snapshots" })
        write_file(d / reserved / "r.tc.vqmx", "login");
    // Opening a pipe for reading normally blocks until a writer appears, so a search that tried to
    // read this one could hang.
    ASSERT_EQ(::mkfifo((d / "pipe.tc.vqmx").c_str(), 0600), 0);
    // This link leads back to the root; following it would list the same files again under
    // sub/back.
    fs::create_directory_symlink(d.path(), d / "sub/back");
    fs::create_symlink(d / "none", d / "dangling.tc.vqmx");

    struct Case {
        std::string text;
        std::vector<std::string> exts;
        bool content;
        Names expected;
    } cases[] = {
        { "", { ".tc.vqmx" }, false, { "'~$'x.tc.vqmx", "a.tc.vqmx", "latin1.tc.vqmx", "sub/B.TC.VQMX" } },
        { "ignored", { ".tc.vqmx" }, false, { "'~$'x.tc.vqmx", "a.tc.vqmx", "latin1.tc.vqmx", "sub/B.TC.VQMX" } },
        { "login", { ".tc.vqmx" }, true, { "'~$'x.tc.vqmx", "sub/B.TC.VQMX" } },
        { "Login", { ".tc.vqmx" }, true, { "a.tc.vqmx" } },
        { "", { ".tc.vqmx" }, true, { "'~$'x.tc.vqmx", "a.tc.vqmx", "sub/B.TC.VQMX" } },
        { "login", { ".page.vqmx", ".tc.vqmx" }, true, { "'~$'x.tc.vqmx", "sub/B.TC.VQMX", "sub/c.page.vqmx" } },
        { "login", {}, true, { "'~$'x.tc.vqmx", "sub/B.TC.VQMX", "sub/c.page.vqmx" } },
    };
    for (auto& c : cases)
        EXPECT_EQ(search(d, c.text, c.exts, c.content), c.expected) << c.text << " " << c.content;
}

TEST(Search, DepthFirstInListingOrderAndUndecodableNames)
{
    TempDir d;
    write_file(d / "x/y/z.txt", "");
    write_file(d / "bad\xff.txt", "");
    auto found = fileutils::search_text_in_files("", d.str(), {}, false);
    ASSERT_EQ(found.size(), 2u);
    // The undecodable byte comes back as U+FFFD, which is EF BF BD in UTF-8, so the returned path
    // no longer names the file on disk.
    EXPECT_NE(std::find(found.begin(), found.end(), d.str() + "/bad\xEF\xBF\xBD.txt"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), d.str() + "/x/y/z.txt"), found.end());
    // With an extension filter the undecodable name is left out, although it ends in .txt.
    EXPECT_EQ(fileutils::search_text_in_files("", d.str(), { ".txt" }, false), Names { d.str() + "/x/y/z.txt" });
    EXPECT_EQ(fileutils::search_text_in_files("", (d / "missing").string(), {}, false), Names {});
    EXPECT_EQ(fileutils::search_text_in_files("", (d / "x/y/z.txt").string(), {}, false), Names {});
}

TEST(Search, UnreadableFilesArePassedOver)
{
    TempDir d;
    write_file(d / "ok.txt", "needle");
    // A regular file by its metadata whose read fails, even for root.
    fs::create_symlink("/proc/self/mem", d / "mem.txt");
    write_file(d / "locked.txt", "needle");
    fs::permissions(d / "locked.txt", fs::perms::none);
    // Root can read a file without permission bits, so the expected list depends on the effective
    // user. The empty text matches any content, which leaves readability as the only condition.
    auto expected = ::geteuid() == 0 ? Names { "locked.txt", "ok.txt" } : Names { "ok.txt" };
    EXPECT_EQ(search(d, "", {}, true), expected);
    EXPECT_EQ(search(d, "", { ".txt" }, false), (Names { "locked.txt", "mem.txt", "ok.txt" }));
}

// Files longer than one read: the text or a character may straddle the point where a read
// ends, and a byte that is not UTF-8 anywhere, even after the text, keeps the file out.
TEST(Search, LongFilesAcrossReads)
{
    TempDir d;
    const std::size_t chunk = 65536;
    // Three bytes short of a read, so needle starts at offset 65533 and splits into nee and dle.
    // In split_text.txt the two halves lie a whole pad apart and must not be joined.
    std::string pad(chunk - 3, 'a');
    struct Case {
        std::string name;
        std::string content;
        bool found;
    } cases[] = {
        { "straddles.txt", pad + "needle" + pad, true },
        { "after_many_reads.txt", pad + pad + pad + "needle", true },
        { "char_straddles.txt", std::string(chunk - 1, 'a') + "\xe6\x97\xa5 needle", true },
        { "four_byte_straddles.txt", std::string(chunk - 2, 'a') + "\xf0\x9f\x8e\x89needle", true },
        { "invalid_after.txt", "needle" + pad + pad + "\xff", false },
        { "invalid_before.txt", pad + "\xc3(" + pad + "needle", false },
        { "cut_at_end.txt", "needle" + pad + "\xe6\x97", false },
        { "split_text.txt", pad + "need" + pad + "le", false },
    };
    Names expected;
    for (auto& c : cases) {
        write_file(d / c.name, c.content);
        if (c.found)
            expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search(d, "needle", {}, true), expected);
}

// The folder is called Fetched, not the usual Downloads, so a correct path shows that the
// configuration file was read.
class CsvExport : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(env.home() / ".config");
        write_file(env.home() / ".config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
        fs::create_directories(downloads());
    }
    fs::path downloads() const { return env.home() / "Fetched"; }
    std::string message(const std::string& name) const
    {
        return "CSV exported successfully to \"" + (downloads() / name).string() + "\"";
    }
    IsolatedEnv env;
};

// The plain name is used when free, even if _1 exists; otherwise the first free number is, so
// plain and _1 present give _2. Sample and ordinary names are numbered separately.
TEST_F(CsvExport, NamesNumberPerBaseAndNeverOverwrite)
{
    struct Case {
        std::vector<std::string> present;
        bool sample;
        std::string written;
    } cases[] = {
        { {}, false, "Kestrion_testcases.csv" },
        { { "Kestrion_testcases.csv", "Kestrion_testcases_1.csv" }, false, "Kestrion_testcases_2.csv" },
        { { "Kestrion_testcases_1.csv" }, false, "Kestrion_testcases.csv" },
        { { "Kestrion_testcases.csv" }, true, "Kestrion_sample_test_cases.csv" },
        { { "Kestrion_sample_test_cases.csv" }, true, "Kestrion_sample_test_cases_1.csv" },
    };
    for (auto& c : cases) {
        // Each case starts with an empty folder, or files from the previous one would shift the
        // numbering.
        fs::remove_all(downloads());
        fs::create_directories(downloads());
        for (auto& p : c.present)
            write_file(downloads() / p, "old");
        auto r = fileutils::save_csv_file("a,b\r\n1,2\n", c.sample);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, message(c.written));
        EXPECT_EQ(read_file(downloads() / c.written), "a,b\r\n1,2\n");
        for (auto& p : c.present)
            EXPECT_EQ(read_file(downloads() / p), "old");
    }
}

TEST_F(CsvExport, LinksInTheWayAreNotWrittenThrough)
{
    TempDir outside;
    // The target does not exist, so a check that follows links would take the name as free, and
    // the write would create target.csv outside the folder. The link itself must count as taken.
    fs::create_symlink(outside / "target.csv", downloads() / "Kestrion_testcases.csv");
    auto r = fileutils::save_csv_file("x", false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, message("Kestrion_testcases_1.csv"));
    EXPECT_FALSE(fs::exists(outside / "target.csv"));
}

TEST_F(CsvExport, Failures)
{
    fs::remove_all(downloads());
    auto missing = fileutils::save_csv_file("x", false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to create file: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(CsvExport, QuotedPathInTheMessage)
{
    write_file(env.home() / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"q\\\" b\\\\c\"\n");
    // Backslashes in the configured value stay part of the folder name, so this path contains them
    // literally.
    fs::path odd = env.home() / "a \\\"q\\\" b\\\\c";
    fs::create_directories(odd);
    auto r = fileutils::save_csv_file("x", false);
    ASSERT_TRUE(r) << r.error();
    std::string escaped = odd.string();
    std::string expected;
    // The message puts a backslash before each quote and backslash, so the pair \" in the path
    // becomes \\\".
    for (char c : escaped) {
        if (c == '"' || c == '\\')
            expected += '\\';
        expected += c;
    }
    EXPECT_EQ(*r, "CSV exported successfully to \"" + expected + "/Kestrion_testcases.csv\"");
}

// The mode is replaced, not merged: 0600 gains bits, 0777 loses write for group and others, and
// 04755 loses its set-user-ID bit, which the 07777 mask makes visible.
TEST(ExecutePermissions, ExactlyRwxrXrX)
{
    TempDir d;
    for (auto mode : { 0600, 04755, 0777 }) {
        auto p = d / "prog";
        write_file(p, "#!/bin/true\n");
        // Set after writing, because a write can clear the set-user-ID bit.
        ASSERT_EQ(::chmod(p.c_str(), static_cast<mode_t>(mode)), 0);
        ASSERT_TRUE(fileutils::set_execute_permissions(p.string()));
        struct stat st { };
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << mode;
    }
    auto missing = fileutils::set_execute_permissions((d / "none").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}
