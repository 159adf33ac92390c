/*
 * Tests the login state built from the settings and the strict Base64 decoder. The first test
 * builds the state twice under one environment, so that values meant to be random can be seen to
 * differ. The second runs a table of texts through the decoder.
 */
#include "account/auth_state.hpp"
#include "common/test_env.hpp"
#include "support/crypto.hpp"

#include <gtest/gtest.h>

using namespace kestrion;

TEST(AuthState, BuildsPkceCsrfAndLoopbackClient)
{
    test::IsolatedEnv env(R"({"webServiceBaseUrl":"http://127.0.0.1:9/ignored/path","oauthClientId":"cid"})");
    auto a = build_auth_state();
    auto b = build_auth_state();
    EXPECT_EQ(a->pkce->verifier.size(), 43u);
    // A SHA-256 digest has 32 bytes, which is 43 base64url characters without padding.
    EXPECT_EQ(a->pkce->challenge.size(), 43u);
    EXPECT_EQ(a->pkce->method, "S256");
    EXPECT_EQ(a->pkce->challenge, crypto::base64url_nopad(crypto::sha256(a->pkce->verifier)));
    EXPECT_EQ(a->csrf_token.size(), 22u);
    EXPECT_EQ(a->csrf_token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    EXPECT_NE(a->pkce->verifier, b->pkce->verifier);
    EXPECT_NE(a->csrf_token, b->csrf_token);
    EXPECT_EQ(a->socket_addr.ip, "127.0.0.1");
    EXPECT_GT(a->socket_addr.port, 0);
    EXPECT_EQ(a->client->redirect_url, "http://127.0.0.1:" + std::to_string(a->socket_addr.port) + "/callback");
    // The base URL in the settings has the path /ignored/path; only its scheme, host and port
    // survive in the endpoints.
    EXPECT_EQ(a->client->auth_url, "http://127.0.0.1:9/oauth/authorize");
    EXPECT_EQ(a->client->token_url, "http://127.0.0.1:9/oauth/token");
    EXPECT_EQ(a->client->client_id, "cid");
}

TEST(Crypto, Base64DecodeHandlesPaddingAndRejectsOtherText)
{
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // An empty optional marks text that must be refused: wrong length, as in "YWJ", padding in the
    // wrong place, a space, a trailing newline, or the URL-safe characters - and _.
    const Case cases[] = {
        { "", std::string() },
        { "YQ==", std::string("a") },
        { "YWI=", std::string("ab") },
        { "YWJj", std::string("abc") },
        { "YWJ", std::nullopt },
        { "Y===", std::nullopt },
        { "YW=j", std::nullopt },
        { "YW J", std::nullopt },
        { "YWJj\n", std::nullopt },
        { "YW-_", std::nullopt },
    };
    for (auto& c : cases) {
        auto r = crypto::base64_decode(c.text);
        SCOPED_TRACE(c.text);
        ASSERT_EQ(r.has_value(), c.bytes.has_value());
        if (r)
            EXPECT_EQ(std::string(r->begin(), r->end()), *c.bytes);
    }
}
