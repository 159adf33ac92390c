/*
 * Checks the stored token file and the key it is sealed with from two sides: through the C++ calls
 * and through a Python script that opens and seals the same format. Each token test first sets up
 * an isolated home, so path, folder and file belong to that test alone. Content that cannot be
 * opened or parsed reads as an empty object instead of an error. The last test feeds the key
 * derivation from files in a temporary folder and compares the gathered facts and the resulting
 * keys.
 */
#include "account/token_file.hpp"
#include "account_fixture.hpp"
#include "common/process.hpp"
#include "support/settings.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrion;

namespace {

std::string interop(const std::vector<std::string>& args, const std::string& input = {})
{
    std::vector<std::string> argv { "/usr/bin/python3", test::account_test_dir() + "/interop.py" };
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = test::run_process(argv, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

unsigned mode_of(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, so a regular file whose st_mode is 0100600 compares as
    // 0600.
    return st.st_mode & 0777;
}

std::string hmac_key() { return Settings::get().text("machineKeyHmacKey"); }

} // namespace

TEST(TokenFile, RoundTripKeepsValueAndMemberOrder)
{
    test::IsolatedEnv env;
    EXPECT_EQ(read_token(), Json::object());

    auto token = parse_json(R"({"refresh_token":"r1","access_token":"a1","extra":{"z":1,"a":[true,null]}})");
    ASSERT_TRUE(save_token(token));
    auto back = read_token();
    // Comparing the dumped texts also catches a change of order: refresh_token has to stay ahead
    // of access_token.
    EXPECT_EQ(dump_json(back), dump_json(token));

    auto path = *token_file_path();
    EXPECT_EQ(path, env.home().string() + "/.cache/dev.kestrion.workbench/.qzp-settings.dat");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(test::fs::path(path).parent_path()), 0700u);
    // A single entry means that saving leaves no helper file beside the token file.
    EXPECT_EQ(std::distance(test::fs::directory_iterator(test::fs::path(path).parent_path()), {}), 1);
    // The runner opens the same file on its own: pretty JSON with two-space indentation.
    EXPECT_EQ(interop({ "open-token", path, hmac_key() }), dump_json(token, 2));
}

TEST(TokenFile, EachWriteReplacesTheWholeFileWithAFreshNonce)
{
    test::IsolatedEnv env;
    ASSERT_TRUE(save_token(Json { { "access_token", std::string(300, 'a') } }));
    ASSERT_TRUE(save_token(Json::object()));
    auto path = *token_file_path();
    auto first = test::read_file(path);
    // The token before held 300 letters, so 30 bytes show that nothing of the longer content is
    // left behind the short one.
    EXPECT_EQ(first.size(), 30u);
    EXPECT_EQ(read_token(), Json::object());
    ASSERT_TRUE(save_token(Json::object()));
    EXPECT_NE(test::read_file(path), first);
    EXPECT_EQ(read_token(), Json::object());
}

TEST(TokenFile, UnreadableContentReadsAsEmptyObject)
{
    test::IsolatedEnv env;
    auto path = *token_file_path();
    struct Case {
        std::string content;
        Json expected;
    };
    const Case cases[] = {
        { "{}", Json::object() }, // under 12 bytes: plain text
        { "[1,2]", Json::parse("[1,2]") },
        { "not json", Json::object() },
        { "", Json::object() },
        { std::string(12, '\0'), Json::object() }, // 12 bytes: sealed data that does not open
        { std::string(60, 'x'), Json::object() },
    };
    for (auto& c : cases) {
        test::write_file(path, c.content);
        EXPECT_EQ(read_token(), c.expected) << c.content.size();
    }
    // Removing twice shows that a file already gone is no error.
    remove_token();
    EXPECT_FALSE(test::fs::exists(path));
    remove_token();
    EXPECT_EQ(read_token(), Json::object());
}

TEST(TokenFile, OpensFilesOfAnIndependentImplementationAndRejectsOtherKeys)
{
    test::IsolatedEnv env;
    auto path = *token_file_path();
    // The script writes straight to the path and nothing has been saved yet, so the folder has to
    // be made here.
    test::fs::create_directories(test::fs::path(path).parent_path());
    interop({ "seal-token", path, hmac_key() }, "{\n  \"access_token\": \"py\",\n  \"refresh_token\": \"r\"\n}");
    EXPECT_EQ(dump_json(read_token()), R"({"access_token":"py","refresh_token":"r"})");
    interop({ "seal-token", path, "00000000000000000000000000000000" }, R"({"access_token":"other"})");
    EXPECT_EQ(read_token(), Json::object());
    EXPECT_EQ(*ENCRYPTION_KEY(), interop({ "machine-key", hmac_key() }));
}

TEST(TokenFile, SaveFailsWithItsTextWhenTheFolderCannotBeMade)
{
    test::IsolatedEnv env;
    auto cache = env.home() / ".cache";
    // A regular file in the place of the folder makes creating anything below it fail.
    test::write_file(cache, "a file where the cache folder should be");
    auto saved = save_token(Json::object());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Error creating cache directory!");
}

TEST(MachineKey, HostFactsFollowTheirSources)
{
    test::TempDir dir;
    HostFactSources src;
    src.dbus_machine_id = (dir / "dbus-id").string();
    src.etc_machine_id = (dir / "etc-id").string();
    src.cpuinfo = (dir / "cpuinfo").string();
    src.os_release = (dir / "os-release").string();
    src.lsb_release = (dir / "lsb-release").string();

    EXPECT_EQ(read_host_facts(src).error(), "Could not find the files containing the System ID");

    test::write_file(dir / "etc-id", "abc\n");
    // The vendor is what follows the last colon, trimmed, so "x: GenuineTest " gives GenuineTest.
    // Processors 0 and 1 share one pair of ids and count as one core; 3 and 4 have no ids and
    // count singly.
    test::write_file(dir / "cpuinfo",
        "processor\t: 0\nvendor_id\t: x: GenuineTest \nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 2\nphysical id\t: 1\ncore id\t\t: 0\n\n"
        "processor\t: 3\n\nprocessor\t: 4\n");
    test::write_file(dir / "lsb-release", "DISTRIB_ID=Lsb\nDISTRIB_RELEASE=\"9.1\"\n");
    char host[257] = {};
    // One byte less than the buffer is offered, so the name stays terminated even when it is cut.
    gethostname(host, 256);
    auto facts = read_host_facts(src);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->starts_with("abc\nGenuineTest" + std::string(host))) << *facts;
    EXPECT_TRUE(facts->ends_with("4Linux 9.1 Lsb")) << *facts; // cores (0,0) (1,0) #3 #4

    // os-release now wins over lsb-release, and the first VERSION_ID counts: 1.2, not 9.
    test::write_file(dir / "os-release", "NAME=\"Test OS\"\nVERSION_ID=\"1.2\"\nVERSION_ID=9\n");
    EXPECT_TRUE(read_host_facts(src)->ends_with("Linux 1.2 Test OS"));
    test::fs::remove(dir / "cpuinfo");
    EXPECT_TRUE(read_host_facts(src)->ends_with("2Linux 1.2 Test OS"));

    // The machine id is taken verbatim: the trailing newline changes the key.
    auto with_newline = machine_key(*read_host_facts(src), "6f1c2b8e9d4a7350b2c8e1f49a6d3c07");
    // etc-id still holds the id with its newline, so the keys can differ only because dbus-id is
    // preferred.
    test::write_file(dir / "dbus-id", "abc");
    auto without = machine_key(*read_host_facts(src), "6f1c2b8e9d4a7350b2c8e1f49a6d3c07");
    EXPECT_NE(with_newline, without);
    EXPECT_EQ(without.size(), 32u);
    // RFC 2202 test case 2 for HMAC-MD5.
    EXPECT_EQ(machine_key("what do ya want for nothing?", "Jefe"), "750c783e6ab0b503eaa86e310a5db738");
}
