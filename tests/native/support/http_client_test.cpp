/*
 * Checks how status codes, URLs and path segments become text. Each test walks its own table of
 * inputs and exact results, and the tests share no state.
 */
#include "support/http_client.hpp"

#include <gtest/gtest.h>

using namespace kestrion;

TEST(HttpClient, StatusDisplayUsesStandardPhrases)
{
    std::vector<std::pair<long, std::string>> cases = {
        { 200, "200 OK" },
        { 401, "401 Unauthorized" },
        { 404, "404 Not Found" },
        { 418, "418 I'm a teapot" },
        { 429, "429 Too Many Requests" },
        { 503, "503 Service Unavailable" },
        { 299, "299 <unknown status code>" },
        { 599, "599 <unknown status code>" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(http::status_display(code), text);
}

TEST(HttpClient, AbsolutePathsReplaceTheBasePath)
{
    struct Case {
        std::string base, ref;
        Result<std::string> expected;
    };
    // A ref with a leading slash keeps the base's scheme, host and port and drops its path and
    // query, so /x?y=1 is gone from the last row.
    std::vector<Case> cases = {
        { "https://api.example", "/app-automate/devices.json", "https://api.example/app-automate/devices.json" },
        { "https://site.example/", "/rest/api/3/issue", "https://site.example/rest/api/3/issue" },
        { "https://corp.example/pcloudy/v2/", "/api/access", "https://corp.example/api/access" },
        { "http://127.0.0.1:8080/x?y=1", "/api/drive", "http://127.0.0.1:8080/api/drive" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::resolve_url(c.base, c.ref), c.expected) << c.base;
    // A base with no scheme gives an error, not a guessed URL.
    EXPECT_FALSE(http::resolve_url("corp.example", "/api").has_value());
    EXPECT_FALSE(http::resolve_url("", "/api").has_value());
}

TEST(HttpClient, PathSegmentEncoding)
{
    // Dots stay literal inside v1.2~x, but a segment that is just "." or ".." is escaped, or it
    // would read as a path step. Non-ASCII text is escaped byte by byte.
    std::vector<std::pair<std::string, std::string>> cases = {
        { "demo__android", "demo__android" },
        { "a b/c?d#e%", "a%20b%2Fc%3Fd%23e%25" },
        { "..", "%2E%2E" },
        { ".", "%2E" },
        { "v1.2~x", "v1.2~x" },
        { "\xc3\xa9", "%C3%A9" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(http::encode_path_segment(in), out);
}
