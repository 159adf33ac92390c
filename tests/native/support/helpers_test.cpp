/*
 * Tests the building blocks under error and file handling: early return through TRY, os-release
 * lookup, owner-only files and whole-file replacement. The replacement test is driven by a table
 * in which each row prepares a folder, runs replace_at with its own fill callback and options, and
 * then checks the reported step and errno, the resulting file and the folder's listing. The table
 * runs once for each kind of temporary, in a fresh folder per row, so rows cannot affect one
 * another.
 */
#include "common/test_env.hpp"
#include "support/atomic_file.hpp"
#include "support/expected.hpp"
#include "support/os_release.hpp"
#include "support/private_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrion;
namespace fs = std::filesystem;

namespace {

Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return make_error(std::string("not a digit: ") + c);
    return c - '0';
}

Result<void> check_positive(int n)
{
    if (n <= 0)
        return make_error("not positive");
    return {};
}

// Two digits as a number, through both forms of TRY.
Result<std::string> two_digits(const std::string& text)
{
    // TRY yields the value or returns the error from two_digits at once, so with "x2" the second
    // digit is never looked at.
    int tens = TRY(parse_digit(text.at(0)));
    int ones = TRY(parse_digit(text.at(1)));
    // Used as a statement, since a Result<void> has no value to yield; its error still passes out
    // through a function with another result type. "00" gives 0 and fails here.
    TRY(check_positive(tens * 10 + ones));
    return std::to_string(tens * 10 + ones);
}

mode_t mode_of(const fs::path& p)
{
    struct stat st { };
    // The mask drops the file type bits and leaves the permissions. A failed stat gives 0, which
    // matches none of the modes the tests expect.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST(Try, PropagatesTheFirstErrorAndYieldsValues)
{
    EXPECT_EQ(two_digits("42"), "42");
    EXPECT_EQ(two_digits("x2").error(), "not a digit: x");
    EXPECT_EQ(two_digits("4y").error(), "not a digit: y");
    EXPECT_EQ(two_digits("00").error(), "not positive");
}

TEST(OsRelease, ReadsKeysAsTheFileWritesThem)
{
    const std::string text
        = "NAME=\"Debian GNU/Linux\"\nID=debian\nID_LIKE=\"x\"\nVERSION_ID='12'\nPRETTY=\"a\"b\"\nEMPTY=\n";
    struct Case {
        const char* key;
        std::optional<std::string> raw;
        std::optional<std::string> value;
    };
    // The raw form keeps the quotes and the value form strips one outer pair, so "a"b" becomes
    // a"b. Keys match whole: "I" is not found although ID is there. A key with nothing after the
    // equals sign gives an empty string, which differs from an absent key.
    const Case cases[] = {
        { "NAME", "\"Debian GNU/Linux\"", "Debian GNU/Linux" },
        { "ID", "debian", "debian" },
        { "ID_LIKE", "\"x\"", "x" },
        { "VERSION_ID", "'12'", "12" },
        { "PRETTY", "\"a\"b\"", "a\"b" },
        { "EMPTY", "", "" },
        { "VERSION", std::nullopt, std::nullopt },
        { "I", std::nullopt, std::nullopt },
    };
    for (auto& c : cases) {
        EXPECT_EQ(os_release::raw_value(text, c.key), c.raw) << c.key;
        EXPECT_EQ(os_release::value(text, c.key), c.value) << c.key;
    }
    EXPECT_EQ(os_release::read_file("/nonexistent/os-release"), "");
}

TEST(PrivateFile, WritesOwnerOnlyFilesInOwnerOnlyFolders)
{
    test::TempDir d;
    auto dir = d / "a/b";
    auto file = dir / "secret.json";
    ASSERT_TRUE(write_private_file(file.string(), "one"));
    EXPECT_EQ(test::read_file(file), "one");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(dir), 0700u);
    // Opening the folder to its group first shows that a write also tightens a folder that already
    // exists, not just one it creates.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_all);
    ASSERT_TRUE(write_private_file(file.string(), "two"));
    EXPECT_EQ(test::read_file(file), "two");
    EXPECT_EQ(mode_of(dir), 0700u);
    // Nothing but the target is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // "plain" is a regular file, so no folder can be made at that path and the write has to report
    // failure.
    test::write_file(d / "plain", "x");
    EXPECT_FALSE(write_private_file((d / "plain/inside").string(), "y"));
}

// The replacement every whole-file write goes through, with an unnamed temporary and with a
// named one (file systems without unnamed files): what it refuses, what it leaves behind.
TEST(AtomicFile, ReplacesWholeOrLeavesTheTargetAsItWas)
{
    namespace af = atomic_file;
    // 250 + 5 = 255 bytes, the usual limit for a file name on Linux, which leaves no room to form
    // a temporary's name by adding to it.
    const std::string long_name = std::string(250, 'l') + ".json";
    // 2-byte characters across the point where a temporary's name is cut.
    const std::string long_utf8 = [] {
        // One single-byte character followed by pairs gives 1 + 2 * 120 = 241 bytes, with each
        // wide character starting at an odd offset. A cut after an even number of bytes, from 2 to
        // 240, would therefore split a character.
        std::string s = "x";
        while (s.size() < 240)
            s += "é";
        return s;
    }();
    struct Case {
        std::string what;
        std::string name;
        std::function<void(const fs::path& dir)> before;
        af::Options options;
        af::Fill fill;
        // Empty means the call must succeed, in which case err is not looked at.
        std::optional<af::Step> fails; // the step a failure is reported at
        int err;
        std::function<void(const fs::path& dir)> after;
    };
    // The text is captured by value because the callback is stored in the table and runs long
    // after this call returns. A fill reports 0 for success or an errno value.
    auto writes = [](std::string text) { return [text](int fd) { return af::write_all(fd, text); }; };
    auto old_file = [](const fs::path& dir) { test::write_file(dir / "t.json", "old"); };
    auto holds = [](std::string name, std::string text) {
        return [name, text](const fs::path& dir) { EXPECT_EQ(test::read_file(dir / name), text); };
    };
    af::Options exclusive;
    exclusive.exclusive = true;
    af::Options replace_link;
    replace_link.replace_link = true;
    af::Options given_mode;
    given_mode.create_mode = 0600;
    given_mode.mode = 0600;
    std::vector<Case> cases = {
        { "replaces", "t.json", old_file, {}, writes("new"), {}, 0, holds("t.json", "new") },
        { "creates", "t.json", {}, {}, writes("new"), {}, 0, holds("t.json", "new") },
        { "empties", "t.json", old_file, {}, writes(""), {}, 0, holds("t.json", "") },
        { "keeps the mode", "t.json",
            [](const fs::path& dir) {
                // The odd mode 0751 is set before the call, so finding it afterwards shows it was
                // carried over from the old file and is not a default.
                test::write_file(dir / "t.json", "old");
                ::chmod((dir / "t.json").c_str(), 0751);
            },
            {}, writes("new"), {}, 0, [](const fs::path& dir) { EXPECT_EQ(mode_of(dir / "t.json"), 0751u); } },
        { "gives a mode", "t.json", old_file, given_mode, writes("new"), {}, 0,
            [](const fs::path& dir) { EXPECT_EQ(mode_of(dir / "t.json"), 0600u); } },
        { "a content that cannot be written", "t.json", old_file, {},
            [](int fd) {
                // Part of the content is written before the failure is reported. The target must
                // still read "old", and the errno returned here must come out in the result.
                af::write_all(fd, "half");
                return EIO;
            },
            af::Step::Write, EIO, holds("t.json", "old") },
        { "exclusive on a taken name", "t.json", old_file, exclusive, writes("new"), af::Step::Create, EEXIST,
            holds("t.json", "old") },
        { "exclusive on a dangling link", "t.json",
            [](const fs::path& dir) { fs::create_symlink(dir / "elsewhere", dir / "t.json"); }, exclusive,
            writes("new"), af::Step::Create, EEXIST,
            [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "elsewhere")); } },
        { "exclusive on a free name", "t.json", {}, exclusive, writes("new"), {}, 0, holds("t.json", "new") },
        { "a link swapped in", "t.json",
            [](const fs::path& dir) {
                // By default a link at the target name is refused with ELOOP, and the file it
                // points to keeps its content.
                test::write_file(dir / "other", "other");
                fs::create_symlink(dir / "other", dir / "t.json");
            },
            {}, writes("new"), af::Step::Create, ELOOP, holds("other", "other") },
        { "a link replaced", "t.json",
            [](const fs::path& dir) {
                test::write_file(dir / "other", "other");
                fs::create_symlink(dir / "other", dir / "t.json");
            },
            replace_link, writes("new"), {}, 0,
            [](const fs::path& dir) {
                // With replace_link the link itself gives way to a regular file; writing through
                // it would have changed "other".
                EXPECT_FALSE(fs::is_symlink(dir / "t.json"));
                EXPECT_EQ(test::read_file(dir / "t.json"), "new");
                EXPECT_EQ(test::read_file(dir / "other"), "other");
            } },
        { "a folder in the way", "t.json", [](const fs::path& dir) { fs::create_directory(dir / "t.json"); }, {},
            writes("new"), af::Step::Create, EISDIR, {} },
        { "a name as long as names go", long_name, {}, {}, writes("new"), {}, 0, holds(long_name, "new") },
        { "a long name of wide characters", long_utf8, {}, {}, writes("new"), {}, 0, holds(long_utf8, "new") },
    };
    for (bool unnamed : { true, false }) {
        for (auto& c : cases) {
            SCOPED_TRACE(c.what + (unnamed ? " (unnamed)" : " (named)"));
            test::TempDir d;
            if (c.before)
                c.before(d.path());
            // Notes what the folder holds before the call and adds the target's name, so any other
            // entry found afterwards is a leftover temporary.
            std::set<std::string> present;
            for (auto& e : fs::directory_iterator(d.path()))
                present.insert(e.path().filename().string());
            present.insert(c.name);
            // An O_PATH descriptor cannot read the folder; it serves as the base against which
            // replace_at resolves the name.
            int dir = ::open(d.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(dir, 0);
            // Copied because the same row is used again with the other kind of temporary.
            auto options = c.options;
            options.unnamed = unnamed;
            auto r = af::replace_at(dir, c.name, c.fill, options);
            ::close(dir);
            if (c.fails) {
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().step, *c.fails);
                EXPECT_EQ(r.error().err, c.err);
            } else
                EXPECT_TRUE(r) << (r ? 0 : r.error().err);
            if (c.after)
                c.after(d.path());
            // Nothing but what was there and the target.
            for (auto& e : fs::directory_iterator(d.path()))
                EXPECT_TRUE(present.count(e.path().filename().string())) << e.path();
        }
    }
    EXPECT_FALSE(af::is_temporary_name("t.json"));
    // Ending in ".kestrion-tmp" is not enough for a name to count as a temporary.
    EXPECT_FALSE(af::is_temporary_name(".t.json.kestrion-tmp"));
}
