/*
 * Checks the user agent string built from an os-release file, and the version rendering on its
 * own. The first test writes small files into a temporary directory and compares the whole string;
 * the second calls render_os_version directly.
 */
#include "common/test_env.hpp"
#include "support/system_info.hpp"

#include <gtest/gtest.h>

using namespace kestrion;

TEST(SystemInfo, RendersTheUserAgentFromOsRelease)
{
    test::TempDir dir;
    struct Case {
        std::string os_release;
        std::string expected;
    };
    const Case cases[] = {
        { "ID=ubuntu\nVERSION_ID=\"22.04\"\n", "Kestrion-DeskTop/0.0.0 (Unknown OS 22.4.0; x86_64)" },
        { "ID=debian\nVERSION_ID=\"12\"\n", "Kestrion-DeskTop/0.0.0 (Unknown OS 12.0.0; x86_64)" },
        { "ID=someos\nVERSION_ID=3.1.4\n", "Kestrion-DeskTop/0.0.0 (Linux 3.1.4; x86_64)" },
        { "ID=someos\nVERSION_ID=rolling\n", "Kestrion-DeskTop/0.0.0 (Linux rolling; x86_64)" },
        { "ID=someos\n", "Kestrion-DeskTop/0.0.0 (Linux Unknown; x86_64)" },
    };
    for (auto& c : cases) {
        // Each case overwrites the same file, so it must be written before the call that reads it.
        test::write_file(dir / "os-release", c.os_release);
        EXPECT_EQ(get_system_info_from((dir / "os-release").string()), c.expected) << c.os_release;
    }
    // A missing file reads like one without ID and version, and is no error.
    EXPECT_EQ(get_system_info_from((dir / "missing").string()), "Kestrion-DeskTop/0.0.0 (Linux Unknown; x86_64)");
    // The rest depends on the machine running the test, so only the prefix is fixed.
    EXPECT_TRUE(get_system_info().starts_with("Kestrion-DeskTop/0.0.0 ("));
}

TEST(SystemInfo, RendersVersionsLikeTheSystemFacility)
{
    // Numeric parts lose leading zeros and are filled up to three, so 22.04 becomes 22.4.0; four
    // parts or other text stay as they are.
    const std::pair<const char*, const char*> cases[] = { { "12", "12.0.0" }, { "22.04", "22.4.0" },
        { "1.2.3", "1.2.3" }, { "1.2.3.4", "1.2.3.4" }, { "11-beta", "11-beta" }, { "", "Unknown" } };
    for (auto& [in, out] : cases)
        EXPECT_EQ(render_os_version(in), out) << in;
}
