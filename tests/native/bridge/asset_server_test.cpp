/*
 * Exercises the lookup of embedded, Brotli-compressed files and the content policy sent with the
 * start page. The fixture compresses four small files and points a table at them; serve_asset then
 * gets the table, a request path and a policy text. The tests follow a path from dropping its
 * query to the status: 200 with the unpacked bytes, 404 without an entry, 500 for bytes that do
 * not unpack. build_csp is tested apart, by searching its text.
 */
#include "bridge/asset_server.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kestrion;

namespace {

struct Packed {
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::size_t raw_size;
};

Packed pack(std::string path, const std::string& raw)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
    // Goes in as the room in the buffer and comes back as the number of bytes written, which the
    // resize below cuts the buffer to.
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
        reinterpret_cast<const uint8_t*>(raw.data()), &size, out.data()));
    out.resize(size);
    return { std::move(path), std::move(out), raw.size() };
}

// The table borrows the byte buffers owned by m_files, so m_files is filled first and must not
// change while the table is in use.
class AssetServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_files = { pack("/index.html", "<!doctype html><title>Kestrion</title>"),
            pack("/assets/index-Ab12.js", "export const x = 1;"), pack("/assets/index-Cd34.css", "body{margin:0}"),
            pack("/assets/empty.txt", "") };
        // The reference matters: a copy's buffer would be gone after each pass and the table would
        // point at freed bytes.
        for (auto& f : m_files)
            m_table.push_back(EmbeddedAsset { f.path, f.bytes.data(), f.bytes.size(), f.raw_size });
    }
    std::vector<Packed> m_files;
    std::vector<EmbeddedAsset> m_table;
};

} // namespace

TEST(ContentType, FollowsTheExtension)
{
    struct Case {
        const char* path;
        const char* type;
    };
    // The last dot decides, so pdf.worker-9a.mjs is a script; upper case counts as lower; and a
    // dot in a folder name, as in /assets.v2/, gives no extension.
    const Case cases[] = {
        { "/index.html", "text/html; charset=utf-8" },
        { "/assets/index-3f2a.js", "text/javascript; charset=utf-8" },
        { "/assets/pdf.worker-9a.mjs", "text/javascript; charset=utf-8" },
        { "/assets/index-1b.css", "text/css; charset=utf-8" },
        { "/assets/nav-items-77.svg", "image/svg+xml" },
        { "/assets/CourierPrime-Regular-0c.woff2", "font/woff2" },
        { "/assets/CourierPrime-Italic-0c.ttf", "font/ttf" },
        { "/assets/engine-aa.wasm", "application/wasm" },
        { "/favicon.ico", "image/x-icon" },
        { "/icon.PNG", "image/png" },
        { "/assets/data.bin", "application/octet-stream" },
        { "/assets/noextension", "application/octet-stream" },
        { "/assets.v2/noextension", "application/octet-stream" },
    };
    for (auto& c : cases)
        EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST_F(AssetServerTest, ServesDecompressedBytesWithTheirType)
{
    auto js = serve_asset(m_table, "/assets/index-Ab12.js", "csp");
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.body, "export const x = 1;");
    EXPECT_EQ(js.content_type, "text/javascript; charset=utf-8");
    // The header list is the whole response head: without the type in it, nosniff refuses style sheets.
    auto type_header = std::find(
        js.headers.begin(), js.headers.end(), std::pair<std::string, std::string> { "Content-Type", js.content_type });
    EXPECT_NE(type_header, js.headers.end());

    // An entry of zero length is found and served; an empty body must not be taken for a missing
    // file or a failed unpacking.
    auto empty = serve_asset(m_table, "/assets/empty.txt", "csp");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
}

TEST_F(AssetServerTest, RootAndQueriesReachTheStartPage)
{
    for (auto path : { "/", "", "/index.html?x=1", "/index.html#top" }) {
        auto page = serve_asset(m_table, path, "csp");
        EXPECT_EQ(page.status, 200) << path;
        EXPECT_EQ(page.body, "<!doctype html><title>Kestrion</title>") << path;
    }
}

TEST_F(AssetServerTest, MissingPathIsNotFound)
{
    // Paths are compared whole and as they stand: no prefix match, no folder listing, no resolving
    // of "..", and no slash added in front.
    for (auto path : { "/assets/index-Zz99.js", "/index.htm", "/assets/", "/../index.html", "index.html" }) {
        auto r = serve_asset(m_table, path, "csp");
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_EQ(r.reason, "Not Found");
    }
    EXPECT_EQ(serve_asset({}, "/", "csp").status, 404);
}

TEST_F(AssetServerTest, PolicyHeaderOnlyOnTheStartPage)
{
    auto has_csp = [](const AssetResponse& r) {
        for (auto& [k, v] : r.headers)
            if (k == "Content-Security-Policy")
                return v == "the-policy";
        return false;
    };
    EXPECT_TRUE(has_csp(serve_asset(m_table, "/index.html", "the-policy")));
    EXPECT_FALSE(has_csp(serve_asset(m_table, "/assets/index-Cd34.css", "the-policy")));
}

TEST_F(AssetServerTest, CorruptEntryIsAServerError)
{
    std::vector<std::uint8_t> junk { 1, 2, 3, 4 };
    // The entry has a valid path, so the lookup succeeds and the failure can only come from
    // unpacking the four bytes.
    EmbeddedAsset bad { "/index.html", junk.data(), junk.size(), 10 };
    EXPECT_EQ(serve_asset(std::span(&bad, 1), "/index.html", "csp").status, 500);
}

TEST(Csp, BlocksInlineScriptAndListsServiceOrigins)
{
    auto csp = build_csp({ "https://app.example.test/api/v1", "wss://ai.example.test/ws",
                             "https://key@sink.example.test/42", "", "not a url" },
        false);
    // The semicolon is part of the search, so one more source after 'self' would make this fail.
    EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
    EXPECT_EQ(csp.find("'unsafe-eval'"), std::string::npos);
    EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
    EXPECT_NE(csp.find("worker-src 'self' blob:"), std::string::npos);
    EXPECT_NE(csp.find("img-src 'self' data: blob: http: https: kestrion-file:"), std::string::npos);
    for (auto origin : { "https://app.example.test", "wss://app.example.test", "wss://ai.example.test",
             "https://ai.example.test", "https://sink.example.test" })
        EXPECT_NE(csp.find(std::string(" ") + origin), std::string::npos) << origin;
    EXPECT_EQ(csp.find("key@"), std::string::npos);
    EXPECT_EQ(csp.find("/api"), std::string::npos);
    EXPECT_EQ(csp.find("127.0.0.1"), std::string::npos);

    // With the flag set, loopback addresses on any port are listed beside the given one.
    auto loopback = build_csp({ "http://127.0.0.1:8080" }, true);
    for (auto origin : { "http://127.0.0.1:8080", "ws://127.0.0.1:8080", "http://127.0.0.1:*", "ws://localhost:*" })
        EXPECT_NE(loopback.find(origin), std::string::npos) << origin;
}
