/*
 * Checks that encrypt_secret and decrypt_secret undo each other, and what decrypt_secret answers
 * for text that was never sealed. Text that is not Base64 comes back as it is, short Base64 comes
 * back as its decoded bytes, and longer data that fails verification gives an empty string. The
 * key depends on a setting, so each test holds an IsolatedEnv for its whole length. The last test
 * exchanges sealed texts with a Python script in both directions.
 */
#include "account/encryption.hpp"
#include "account_fixture.hpp"
#include "common/process.hpp"

#include <gtest/gtest.h>

using namespace kestrion;
using encryption::decrypt_secret;
using encryption::encrypt_secret;

namespace {

// The white space at both ends goes untrimmed to the setting and to the script, so the two sides
// must treat it alike to open each other's texts.
const std::string kMaterial = "  Zx9Yw8Vu7Ts6Rq5Po4Nm3Lk2Ji1Hg0F\n";

std::string python(const std::vector<std::string>& args)
{
    std::vector<std::string> argv { "/usr/bin/python3", test::account_test_dir() + "/interop.py" };
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = test::run_process(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

} // namespace

TEST(DecryptSecret, FollowsTheBlockDecoderRules)
{
    test::IsolatedEnv env;
    struct Case {
        std::string input;
        std::string expected;
    };
    // "abcd" has the values 26, 27, 28, 29, which pack into the bytes 69 B7 1D; B7 cannot stand
    // alone in UTF-8, hence the replacement character. "YW=j" is 24, 22, 0, 35, giving 61 60 23.
    const Case cases[] = {
        { "", "" }, { "   ", "" }, { "hello world", "hello world" }, // space inside: not Base64
        { "abc", "abc" }, // not a multiple of four
        { "plain-password!", "plain-password!" },
        { "abcd", "i\xEF\xBF\xBD\x1D" }, // three bytes, invalid UTF-8 replaced
        { "YWJj", "abc" }, // short Base64 comes back as its bytes
        { "YQ==", "a" }, { "YWI=", "ab" }, { "YQ==\n", "a" }, // trimmed before decoding
        { "  YWJj\t", "abc" }, { "\xC2\xA0YWJj\xE3\x80\x80", "abc" }, // Unicode white space is trimmed too
        { "YWJj-", "abc" }, // the decoder drops a trailing '-'
        { std::string("YQ==-"), std::string("a\0\0", 3) }, // padding counted on the text's own end
        { "YW=j", "a`#" }, // '=' inside decodes as zero bits
        { std::string("===="), std::string(1, '\0') }, { "YW J", "YW J" },
        { "YWJj\nYWJj", "YWJj\nYWJj" }, // a line break inside is refused
        { "AAAAAAAAAAAAAAAAAAAAAA==", "" }, // 16 bytes that no tag verifies
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decrypt_secret(c.input), c.expected);
    }
}

TEST(DecryptSecret, OpensWhatEncryptSecretMadeAndRejectsTampering)
{
    test::IsolatedEnv env;
    for (const std::string& secret : std::vector<std::string> { "", "s3cr3t", "pässwörd ✓", std::string(200, 'x') }) {
        SCOPED_TRACE(secret);
        auto a = encrypt_secret(secret);
        auto b = encrypt_secret(secret);
        EXPECT_NE(a, b);
        // Sealing adds 28 bytes, and Base64 writes four characters for each started group of
        // three. For the six bytes of "s3cr3t" that is 4 * (36 / 3) = 48.
        EXPECT_EQ(a.size(), 4 * ((secret.size() + 28 + 2) / 3));
        EXPECT_EQ(decrypt_secret(a), secret);
        EXPECT_EQ(decrypt_secret(" " + b + "\n"), secret);
        // The last position stays out of the final group of four, where padding or unused bits
        // could hide a change. The swapped-in letter is valid Base64, so the text still decodes
        // and only verification can refuse it.
        for (std::size_t pos : { std::size_t(0), a.size() / 2, a.size() - 5 }) {
            auto damaged = a;
            damaged[pos] = damaged[pos] == 'A' ? 'B' : 'A';
            EXPECT_EQ(decrypt_secret(damaged), "");
        }
    }
    EXPECT_EQ(encrypt_secret("").size(), 40u);
}

TEST(DecryptSecret, UsesTheSecretKeyMaterialSetting)
{
    test::IsolatedEnv env(dump_json(Json { { "secretKeyMaterial", kMaterial } }));
    auto sealed = encrypt_secret("token");
    // The new material must take effect on the next call, and a text sealed under the old one then
    // fails just like a damaged one.
    env.set_settings(dump_json(Json { { "secretKeyMaterial", "Other0Material1Other2Material3Ab" } }));
    EXPECT_EQ(decrypt_secret(sealed), "");
}

TEST(DecryptSecret, InteroperatesWithAnIndependentImplementation)
{
    test::IsolatedEnv env(dump_json(Json { { "secretKeyMaterial", kMaterial } }));
    for (std::string secret : { "", "ghp_abcDEF123", "ünïcødé secret" }) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(python({ "open", kMaterial, encrypt_secret(secret) }), secret);
        EXPECT_EQ(decrypt_secret(python({ "protect", kMaterial, secret })), secret);
    }
}
