#include "common/test_env.hpp"
#include "support/expected.hpp"
#include "support/os_release.hpp"
#include "support/private_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    int tens = TRY(parse_digit(text.at(0)));
    int ones = TRY(parse_digit(text.at(1)));
    TRY(check_positive(tens * 10 + ones));
    return std::to_string(tens * 10 + ones);
}

mode_t mode_of(const fs::path& p)
{
    struct stat st { };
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
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_all);
    ASSERT_TRUE(write_private_file(file.string(), "two"));
    EXPECT_EQ(test::read_file(file), "two");
    EXPECT_EQ(mode_of(dir), 0700u);
    // Nothing but the target is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    test::write_file(d / "plain", "x");
    EXPECT_FALSE(write_private_file((d / "plain/inside").string(), "y"));
}
