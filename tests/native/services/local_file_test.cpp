/*
 * Calls serve_local_file directly with kestrion-file URIs and checks the status, headers and body
 * it answers with. Each test builds a ServicesEnv first, since its home, cache and data folders
 * are where the files are written and what the URIs point into. The first two tests cover how a
 * Range header maps to a slice of the file, and the last covers which paths, escapes and methods
 * are turned down.
 */
#include "services/fixture.hpp"

#include "services/local_file.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace kestrion;
using namespace kestrion::services;
using namespace kestrion::test;

TEST(LocalFile, AnswersRangesOfAFile)
{
    ServicesEnv env;
    // The space and the '#' must travel as %20 and %23; a bare '#' in the URI would start the
    // fragment and cut the path short.
    auto video = env.home() / "run dir" / "clip #1.webm";
    std::string content;
    // Byte i holds i % 251, so a slice taken from a wrong offset shows up: byte 500 is 249 and
    // byte 990 is 237. A period of 256 would hide shifts by a whole block.
    for (int i = 0; i < 1000; ++i)
        content.push_back(static_cast<char>(i % 251));
    write_file(video, content);
    std::string uri = "kestrion-file://localhost" + env.home().string() + "/run%20dir/clip%20%231.webm";

    // "bytes=-5" counts from the end, 1000 - 5 = 995. An end past the file is clamped to 999, and
    // of two ranges the first is answered. Start 1000 is one past the last byte, hence 416, while
    // a reversed range or another unit is ignored and gives the whole file with 200.
    struct Case {
        std::optional<std::string> range;
        int status;
        std::string content_range;
        std::string body;
    } cases[] = {
        { std::nullopt, 200, "", content },
        { "bytes=0-9", 206, "bytes 0-9/1000", content.substr(0, 10) },
        { "bytes=990-", 206, "bytes 990-999/1000", content.substr(990) },
        { "bytes=-5", 206, "bytes 995-999/1000", content.substr(995) },
        { "bytes=500-2000", 206, "bytes 500-999/1000", content.substr(500) },
        { "bytes=5-6, 10-20", 206, "bytes 5-6/1000", content.substr(5, 2) },
        { "bytes=1000-", 416, "bytes */1000", "" },
        { "bytes=9-3", 200, "", content },
        { "items=0-1", 200, "", content },
    };
    for (auto& c : cases) {
        // The query and fragment are added to each request to show that they take no part in
        // finding the file.
        auto r = serve_local_file(uri + "?t=123#frag", c.range);
        EXPECT_EQ(r.status, c.status) << c.range.value_or("none");
        EXPECT_EQ(r.header("Content-Range").value_or(""), c.content_range) << c.range.value_or("none");
        EXPECT_EQ(r.body, c.body) << c.range.value_or("none");
        EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size())) << c.range.value_or("none");
        if (c.status != 416) {
            EXPECT_EQ(r.content_type, "video/webm");
            EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
        }
    }
    // HEAD reports the length the slice would have, 100 for bytes 0 to 99, without sending it.
    auto head = serve_local_file(uri, "bytes=0-99", "HEAD");
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.header("Content-Length"), "100");
    EXPECT_TRUE(head.body.empty());
}

TEST(LocalFile, LargeRangesAreCappedAndOpenEnded)
{
    ServicesEnv env;
    auto big = env.home() / "big.mp4";
    // The file is 100 bytes longer than the cap, so an open-ended range has to be cut.
    write_file(big, std::string(kMaxRangeBytes + 100, 'v'));
    auto r = serve_local_file("kestrion-file://localhost" + big.string(), "bytes=0-");
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body.size(), kMaxRangeBytes);
    // The total stays the full file size, which tells a client to go on from kMaxRangeBytes.
    EXPECT_EQ(r.header("Content-Range"), fmt::format("bytes 0-{}/{}", kMaxRangeBytes - 1, kMaxRangeBytes + 100));
}

TEST(LocalFile, RefusesWhatTheFsScopeRefuses)
{
    ServicesEnv env;
    write_file(env.cache() / ".qzp-settings.dat", "secret");
    write_file(env.data() / "gitconfig.json", "secret");
    write_file(env.home() / "page.html", "<p>");
    // The %2E%2E row decodes to "..", so it leads back to gitconfig.json in the data folder and
    // must be judged as that file. A folder answers 404 like a missing file; a malformed escape or
    // an encoded NUL is 400.
    struct Case {
        std::string uri;
        int status;
    } cases[] = {
        { "kestrion-file://localhost" + (env.cache() / ".qzp-settings.dat").string(), 403 },
        { "kestrion-file://localhost" + env.data().string() + "/.dependencies/%2E%2E/gitconfig.json", 403 },
        { "kestrion-file://localhost" + env.home().string() + "/missing.png", 404 },
        { "kestrion-file://localhost" + env.home().string(), 404 },
        { "kestrion-file://localhost" + env.home().string() + "/bad%zzescape", 400 },
        { "kestrion-file://localhost" + env.home().string() + "/nul%00.png", 400 },
        { "kestrion-file://localhost" + env.home().string() + "/page.html", 200 },
    };
    for (auto& c : cases) {
        auto r = serve_local_file(c.uri);
        EXPECT_EQ(r.status, c.status) << c.uri;
        if (c.status != 200)
            EXPECT_EQ(r.body.find("secret"), std::string::npos);
    }
    EXPECT_EQ(
        serve_local_file("kestrion-file://localhost" + env.home().string() + "/page.html").content_type, "text/html");
    // The same page answers 200 to the default method, so the 405 comes from POST alone.
    EXPECT_EQ(
        serve_local_file("kestrion-file://localhost" + env.home().string() + "/page.html", std::nullopt, "POST").status,
        405);
}
