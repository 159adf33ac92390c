/*
 * Checks how device cloud commands turn into HTTP requests for BrowserStack and pCloudy and how
 * the answers turn into replies. The fixture points the provider addresses at one shared fake
 * server; a test scripts answers, calls device_cloud functions, then compares return values and
 * logged requests. Listing calls return an object with data or error, while upload and delete
 * return an empty string for success and a message otherwise. A pCloudy call without a stored
 * token first asks /api/access for one, so it logs two requests where BrowserStack logs one.
 * Address and file-name rules are tested without the server.
 */
#include "account/device_cloud/browserstack_service.hpp"
#include "account/device_cloud/mod.hpp"
#include "account/device_cloud/pcloudy_service.hpp"
#include "account/encryption.hpp"
#include "common/fake_server.hpp"
#include "common/host.hpp"
#include "common/test_env.hpp"
#include "support/crypto.hpp"

#include <gtest/gtest.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// The server is shared by the whole suite, while the reset and the rebuilt settings give each test
// an empty request log and its own environment.
class DeviceCloud : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fake = &shared_fake("device_clouds.py"); }
    void SetUp() override
    {
        s_fake->reset();
        m_env = std::make_unique<IsolatedEnv>(settings_for(s_fake->url()));
    }
    static std::string settings_for(const std::string& base)
    {
        Json s = Json::object();
        // The extra path must not show up in a request: the tests expect paths such as
        // /api/devices, so only scheme, host and port of a configured address are used.
        for (auto key : { "browserstackBaseUrl", "pcloudyIndiaUrl", "pcloudyIndWestUrl", "pcloudyUsaUrl",
                 "pcloudySingaporeUrl", "pcloudyUaeUrl" })
            s[key] = base + "/ignored/base/path";
        return dump_json(s);
    }
    static Json requests() { return s_fake->log(); }

    static inline FakeServer* s_fake = nullptr;
    std::unique_ptr<IsolatedEnv> m_env;
};

// Credentials go in encrypted, yet the expected Authorization headers hold the plain pair, which
// shows that the code under test decrypts them before use.
Json account(const std::string& user, const std::string& key)
{
    return Json { { "userName", encryption::encrypt_secret(user) }, { "accessKey", encryption::encrypt_secret(key) } };
}

std::string basic(const std::string& pair) { return "Basic " + crypto::base64_encode(pair); }

} // namespace

TEST_F(DeviceCloud, UnsupportedProviderSendsNothing)
{
    TempDir dir;
    write_file(dir / "app.apk", "bytes");
    // Provider names are matched exactly: a different case, a leading space or an empty name is
    // refused.
    for (std::string provider : { "browserstack", " PCloudy", "pcloudy", "" }) {
        SCOPED_TRACE(provider);
        auto text = "un-supported device cloud provider " + provider;
        EXPECT_EQ(device_cloud::get_devices(provider, account("u", "k"), "android"), (Json { { "error", text } }));
        EXPECT_EQ(device_cloud::get_apps("android", "demo", provider, account("u", "k")), (Json { { "error", text } }));
        // missing.apk does not exist, so getting the provider message proves that the provider is
        // checked before the file.
        EXPECT_EQ(device_cloud::upload_app((dir / "missing.apk").string(), "android", "demo", "1", provider, {}), text);
        EXPECT_EQ(device_cloud::delete_app(provider, {}, Json { { "fileName", "x" } }), text);
    }
    EXPECT_TRUE(requests().empty());
}

// One listing call and the request it must cause. With devices set the call is get_devices and
// app_name is unused; otherwise it is get_apps.
struct ListingCase {
    std::string name;
    std::string provider;
    bool devices;
    Json config;
    std::string os_or_mobile_os;
    std::string app_name;
    std::string path;
    std::string auth; // Authorization of the BrowserStack request or of pCloudy's token request
    Json body; // expected JSON body, null for none
};

TEST_F(DeviceCloud, ListingRequestsPerProvider)
{
    // A stored authToken replaces the token request, so for this config the fake must see one
    // request, with the stored value in its body.
    auto token_config = account("alice", "k3y");
    token_config["authToken"] = encryption::encrypt_secret("tok-stored");
    // For BrowserStack apps the id is name, two underscores and os, added when the name is not
    // empty and the os not blank: demo and android give demo__android. The id is not trimmed, so
    // "my app/x" with "android " becomes my%20app%2Fx__android%20, one path segment. The pCloudy
    // filter ignores surrounding blanks but not case: " ios " gives ipa, while iOS falls back to
    // all. Missing credentials still send a header, the encoding of a lone colon.
    std::vector<ListingCase> cases = {
        { "bs devices", "BrowserStack", true, account("alice", "k3y"), "android", "", "/app-automate/devices.json",
            basic("alice:k3y"), nullptr },
        { "bs devices without credentials", "BrowserStack", true, Json::object(), "", "", "/app-automate/devices.json",
            "Basic Og==", nullptr },
        { "bs apps with id", "BrowserStack", false, account("alice", "k3y"), "android", "demo",
            "/app-automate/recent_apps/demo__android", basic("alice:k3y"), nullptr },
        { "bs apps blank os", "BrowserStack", false, account("alice", "k3y"), "  ", "demo", "/app-automate/recent_apps",
            basic("alice:k3y"), nullptr },
        { "bs apps empty name", "BrowserStack", false, account("alice", "k3y"), "android", "",
            "/app-automate/recent_apps", basic("alice:k3y"), nullptr },
        { "bs apps untrimmed id encoded", "BrowserStack", false, account("alice", "k3y"), "android ", "my app/x",
            "/app-automate/recent_apps/my%20app%2Fx__android%20", basic("alice:k3y"), nullptr },
        { "pc devices", "PCloudy", true, account("alice", "k3y"), "android", "", "/api/devices", basic("alice:k3y"),
            Json { { "token", "tok-from-access" }, { "available_now", true }, { "duration", 30 },
                { "platform", "android" } } },
        { "pc devices stored token", "PCloudy", true, token_config, "ios", "", "/api/devices", "",
            Json { { "token", "tok-stored" }, { "available_now", true }, { "duration", 30 }, { "platform", "ios" } } },
        { "pc apps android", "PCloudy", false, account("a", "b"), "android", "", "/api/drive", basic("a:b"),
            Json { { "token", "tok-from-access" }, { "filter", "apk" } } },
        { "pc apps ios blanks", "PCloudy", false, account("a", "b"), " ios ", "", "/api/drive", basic("a:b"),
            Json { { "token", "tok-from-access" }, { "filter", "ipa" } } },
        { "pc apps iOS", "PCloudy", false, account("a", "b"), "iOS", "", "/api/drive", basic("a:b"),
            Json { { "token", "tok-from-access" }, { "filter", "all" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_fake->reset();
        auto reply = c.devices ? device_cloud::get_devices(c.provider, c.config, c.os_or_mobile_os)
                               : device_cloud::get_apps(c.os_or_mobile_os, c.app_name, c.provider, c.config);
        ASSERT_TRUE(reply.contains("data")) << reply.dump();
        auto log = requests();
        bool stored_token = c.config.contains("authToken");
        bool pcloudy = c.provider == "PCloudy";
        // pCloudy without a stored token needs two requests: the token first, then the listing.
        // The assertion stops the test before the accesses below could run past the log.
        ASSERT_EQ(log.size(), pcloudy && !stored_token ? 2u : 1u);
        if (pcloudy && !stored_token) {
            EXPECT_EQ(log[0]["method"], "GET");
            EXPECT_EQ(log[0]["path"], "/api/access");
            EXPECT_EQ(log[0]["headers"]["authorization"], c.auth);
            EXPECT_EQ(log[0]["headers"]["accept"], "application/json");
            EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
        }
        const auto& last = log.back();
        EXPECT_EQ(last["path"], c.path);
        EXPECT_FALSE(last["headers"].contains("user-agent"));
        // pCloudy gets its credentials at /api/access; the listing request carries the token in
        // the body and no Authorization header.
        if (pcloudy)
            EXPECT_FALSE(last["headers"].contains("authorization"));
        else
            EXPECT_EQ(last["headers"]["authorization"], c.auth);
        if (c.body.is_null()) {
            EXPECT_EQ(last["method"], "GET");
        } else {
            EXPECT_EQ(last["method"], "POST");
            EXPECT_EQ(last["headers"]["content-type"], "application/json");
            EXPECT_EQ(last["body"], dump_json(c.body));
        }
    }
}

TEST_F(DeviceCloud, ListingRepliesByStatusAndBody)
{
    struct Case {
        int status;
        std::string body;
        Json expected;
    };
    // A body is passed on as text, not as parsed JSON, and an empty one is still success. For a
    // failure status the body is dropped and the message is built from the code and its standard
    // phrase; 599 has none, which gives the placeholder.
    std::vector<Case> cases = {
        { 200, R"([{"device":"Pixel"}])", Json { { "data", R"([{"device":"Pixel"}])" } } },
        { 200, "", Json { { "data", "" } } },
        { 204, "", Json { { "data", "" } } },
        { 401, "denied", Json { { "error", "Failed with status: 401 Unauthorized" } } },
        { 404, "", Json { { "error", "Failed with status: 404 Not Found" } } },
        { 599, "", Json { { "error", "Failed with status: 599 <unknown status code>" } } },
    };
    for (const auto& c : cases) {
        for (std::string provider : { "BrowserStack", "PCloudy" }) {
            SCOPED_TRACE(provider + " " + std::to_string(c.status));
            Json answer { { "status", c.status }, { "body", c.body } };
            // The four routes cover both functions for both providers, so one answer serves the
            // whole round. /api/access is not scripted and keeps the fake's normal token answer.
            s_fake->script({ { "GET /app-automate/devices.json", answer }, { "POST /api/devices", answer },
                { "GET /app-automate/recent_apps", answer }, { "POST /api/drive", answer } });
            EXPECT_EQ(device_cloud::get_devices(provider, account("u", "k"), "android"), c.expected);
            EXPECT_EQ(device_cloud::get_apps("android", "", provider, account("u", "k")), c.expected);
        }
    }
}

TEST_F(DeviceCloud, ListingBodyCutOffGivesAnEmptyList)
{
    // The status is 200 but the body does not arrive whole; the reply is then the text of an empty
    // list, not an error or the part received.
    s_fake->script({ { "GET /app-automate/devices.json",
        { { "status", 200 }, { "body", "[1,2,3,4,5,6]" }, { "mode", "drop" } } } });
    EXPECT_EQ(device_cloud::get_devices("BrowserStack", account("u", "k"), ""), (Json { { "data", "[]" } }));
}

TEST_F(DeviceCloud, ActionRepliesByStatus)
{
    TempDir dir;
    write_file(dir / "app.apk", "apk-bytes");
    for (int status : { 200, 201, 400, 401, 500 }) {
        for (std::string provider : { "BrowserStack", "PCloudy" }) {
            SCOPED_TRACE(provider + " " + std::to_string(status));
            // The body is set to show that it does not reach the caller: 200 and 201 give an empty
            // string, the rest the status text.
            Json answer { { "status", status }, { "body", "{\"big\":\"body\"}" } };
            s_fake->script({ { "POST /app-automate/upload", answer }, { "POST /api/upload_file", answer },
                { "DELETE /app-automate/app/delete/*", answer }, { "POST /api/delete_file", answer } });
            std::string expected = status < 300 ? "" : device_cloud::status_text(status);
            EXPECT_EQ(device_cloud::upload_app(
                          (dir / "app.apk").string(), "android", "demo", "1", provider, account("u", "k")),
                expected);
            // One object serves both providers: BrowserStack takes the id in vendorData, pCloudy
            // takes fileName.
            Json app { { "vendorData", { { "id", "a1" } } }, { "fileName", "demo__v__1.apk" } };
            EXPECT_EQ(device_cloud::delete_app(provider, account("u", "k"), app), expected);
        }
    }
    EXPECT_EQ(device_cloud::status_text(500), "Failed with status: 500 Internal Server Error");
}

TEST_F(DeviceCloud, UploadFormsKeepPartOrder)
{
    TempDir dir;
    // The control bytes show that the file is sent unchanged, and the builds folder shows that
    // only the last path component becomes the file name.
    write_file(dir / "builds/app-release.apk", "APK\x01\x02");
    ASSERT_EQ(device_cloud::upload_app((dir / "builds/app-release.apk").string(), "android", "demo", "", "BrowserStack",
                  account("alice", "k3y")),
        "");
    ASSERT_EQ(device_cloud::upload_app((dir / "builds/app-release.apk").string(), "android", "demo", "2.0", "PCloudy",
                  account("alice", "k3y")),
        "");
    auto log = requests();
    ASSERT_EQ(log.size(), 3u);
    const auto& bs = log[0];
    EXPECT_EQ(bs["path"], "/app-automate/upload");
    EXPECT_EQ(bs["headers"]["authorization"], basic("alice:k3y"));
    EXPECT_TRUE(std::string(bs["headers"]["content-type"]).starts_with("multipart/form-data"));
    ASSERT_EQ(bs["parts"].size(), 2u);
    EXPECT_EQ(bs["parts"][0]["name"], "file");
    EXPECT_EQ(bs["parts"][0]["filename"], "app-release.apk");
    EXPECT_TRUE(bs["parts"][0]["content_type"].is_null());
    EXPECT_EQ(bs["parts"][0]["data"], "APK\x01\x02");
    EXPECT_EQ(bs["parts"][1]["name"], "custom_id");
    EXPECT_EQ(bs["parts"][1]["data"], "demo__android");
    EXPECT_TRUE(bs["parts"][1]["filename"].is_null());

    EXPECT_EQ(log[1]["path"], "/api/access");
    const auto& pc = log[2];
    EXPECT_EQ(pc["path"], "/api/upload_file");
    EXPECT_FALSE(pc["headers"].contains("authorization"));
    // Collected in a vector so that the comparison checks the order of the parts as well as their
    // content.
    std::vector<std::pair<std::string, std::string>> parts;
    for (const auto& p : pc["parts"])
        parts.emplace_back(p["name"], p["data"]);
    EXPECT_EQ(parts,
        (std::vector<std::pair<std::string, std::string>> { { "file", "APK\x01\x02" }, { "token", "tok-from-access" },
            { "source_type", "raw" }, { "filter", "all" } }));
    // The file is renamed from app name, version and extension, so app-release.apk is sent as
    // demo__v__2.0.apk.
    EXPECT_EQ(pc["parts"][0]["filename"], "demo__v__2.0.apk");
    EXPECT_TRUE(pc["parts"][0]["content_type"].is_null());
}

TEST_F(DeviceCloud, UploadOfMissingFileSendsNothing)
{
    // The empty log checked at the end also proves that pCloudy looks for the file before it asks
    // for a token.
    for (std::string provider : { "BrowserStack", "PCloudy" }) {
        EXPECT_EQ(device_cloud::upload_app("/no/such/app.apk", "android", "demo", "1", provider, account("u", "k")),
            "File /no/such/app.apk not found!");
    }
    TempDir dir;
    // A folder exists but cannot be sent as a file; some error must come back, and its wording is
    // left open.
    fs::create_directories(dir / "folder.apk");
    EXPECT_NE(device_cloud::upload_app((dir / "folder.apk").string(), "android", "demo", "1", "BrowserStack", {}), "");
    EXPECT_TRUE(requests().empty());
}

TEST_F(DeviceCloud, BrowserStackDeleteEncodesTheIdAsOneSegment)
{
    struct Case {
        Json app;
        std::string path; // empty: refused without a request
    };
    // The id must stay one path segment whatever it contains, so slashes, question marks and
    // hashes are percent-encoded. The dots of ".." are encoded too, since a plain ".." segment
    // could be resolved to the parent path and address another resource. An id that is a number,
    // missing or outside vendorData is refused before anything is sent.
    std::vector<Case> cases = {
        { Json { { "vendorData", { { "id", "abc123" } } } }, "/app-automate/app/delete/abc123" },
        { Json { { "vendorData", { { "id", "../../devices.json?x=1#y" } } } },
            "/app-automate/app/delete/..%2F..%2Fdevices.json%3Fx%3D1%23y" },
        { Json { { "vendorData", { { "id", ".." } } } }, "/app-automate/app/delete/%2E%2E" },
        { Json { { "vendorData", { { "id", 42 } } } }, "" },
        { Json { { "vendorData", Json::object() } }, "" },
        { Json { { "id", "top-level" } }, "" },
        { Json("not an object"), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app.dump());
        s_fake->reset();
        auto reply = device_cloud::delete_app("BrowserStack", account("u", "k"), c.app);
        auto log = requests();
        if (c.path.empty()) {
            EXPECT_NE(reply, "");
            EXPECT_TRUE(log.empty());
        } else {
            EXPECT_EQ(reply, "");
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0]["method"], "DELETE");
            EXPECT_EQ(log[0]["path"], c.path);
        }
    }
}

TEST_F(DeviceCloud, PcloudyDeleteBody)
{
    // Unlike the BrowserStack id, a file name that is missing or not a string is not refused: it
    // becomes an empty filename and the request is still sent.
    for (auto [app, name] :
        std::vector<std::pair<Json, std::string>> { { Json { { "fileName", "demo__v__1.apk" } }, "demo__v__1.apk" },
            { Json { { "fileName", 3 } }, "" }, { Json(nullptr), "" } }) {
        s_fake->reset();
        EXPECT_EQ(device_cloud::delete_app("PCloudy", account("u", "k"), app), "");
        auto log = requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1]["path"], "/api/delete_file");
        EXPECT_EQ(log[1]["body"],
            dump_json(
                Json { { "token", "tok-from-access" }, { "filename", name }, { "filter", "ALL" }, { "dir", "data" } }));
    }
}

TEST_F(DeviceCloud, PcloudyTokenAnswersThatGiveNoToken)
{
    // Four ways to get no token: a failure status even with a token in the body, a body that is
    // not JSON, a token that is not a string, and a token outside result.
    std::vector<Json> answers = {
        Json { { "status", 401 }, { "body", R"({"result":{"token":"nope"}})" } },
        Json { { "status", 200 }, { "body", "not json" } },
        Json { { "status", 200 }, { "body", R"({"result":{"token":7}})" } },
        Json { { "status", 200 }, { "body", R"({"token":"top"})" } },
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.dump());
        s_fake->reset();
        s_fake->script({ { "GET /api/access", answer } });
        auto reply = device_cloud::get_apps("android", "", "PCloudy", account("u", "k"));
        // The listing still goes out, with an empty token, so the outcome rests on the answer to
        // the second request.
        EXPECT_TRUE(reply.contains("data"));
        auto log = requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(parse_json(std::string(log[1]["body"]))["token"], "");
    }
}

TEST(PcloudyAddress, DataCentreChoosesTheBase)
{
    IsolatedEnv env(R"({"pcloudyIndiaUrl":"https://india.test","pcloudyIndWestUrl":"https://indwest.test",
        "pcloudyUsaUrl":"https://usa.test/v1/","pcloudySingaporeUrl":"https://sg.test","pcloudyUaeUrl":"https://uae.test"})");
    struct Case {
        Json config;
        Result<std::string> expected;
    };
    // Names are compared exactly, and "usa", a missing entry, the number 3 and Private without
    // privateUrl all fall back to India. The path of a base address is dropped, so neither /v1/ of
    // the USA address nor /pcloudy/sub of the private one appears in the result. A private address
    // without a scheme is an error, not a fallback.
    std::vector<Case> cases = {
        { Json { { "dataCenter", "India" } }, "https://india.test/api/devices" },
        { Json { { "dataCenter", "Ind-West" } }, "https://indwest.test/api/devices" },
        { Json { { "dataCenter", "USA" } }, "https://usa.test/api/devices" },
        { Json { { "dataCenter", "Singapore" } }, "https://sg.test/api/devices" },
        { Json { { "dataCenter", "UAE" } }, "https://uae.test/api/devices" },
        { Json { { "dataCenter", "usa" } }, "https://india.test/api/devices" },
        { Json::object(), "https://india.test/api/devices" },
        { Json { { "dataCenter", 3 } }, "https://india.test/api/devices" },
        { Json { { "dataCenter", "Private" } }, "https://india.test/api/devices" },
        { Json { { "dataCenter", "Private" }, { "privateUrl", "https://cloud.corp.test/pcloudy/sub" } },
            "https://cloud.corp.test/api/devices" },
        { Json { { "dataCenter", "Private" }, { "privateUrl", "cloud.corp.test" } },
            make_error("Invalid pCloudy address: cloud.corp.test") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config.dump());
        EXPECT_EQ(device_cloud::pcloudy_service::get_api_url(c.config, "/api/devices"), c.expected);
    }
    // An invalid private address fails the command before any request.
    auto reply = device_cloud::get_devices(
        "PCloudy", Json { { "dataCenter", "Private" }, { "privateUrl", "nope" } }, "android");
    EXPECT_EQ(reply, (Json { { "error", "Invalid pCloudy address: nope" } }));
}

TEST(PcloudyUploadName, VersionOrDateAndExtension)
{
    // std::tm counts months from 0 and years from 1900, so 2 and 125 mean March 2025.
    std::tm march5 {};
    march5.tm_mday = 5;
    march5.tm_mon = 2;
    march5.tm_year = 125;
    struct Case {
        std::string app, version, file, expected;
    };
    // A blank version is replaced by the date as day, month and year; any other version is used as
    // it stands, spaces included. The extension is what follows the last dot: "app.release.apk"
    // gives apk, "x." gives nothing, and "build", having no dot, gives its whole name.
    std::vector<Case> cases = {
        { "demo", "", "app.release.apk", "demo__v__05Mar2025.apk" },
        { "demo", "  \t", "app.ipa", "demo__v__05Mar2025.ipa" },
        { "demo", "1.2", "build", "demo__v__1.2.build" },
        { "demo", " 1.2 ", "x.", "demo__v__ 1.2 ." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(device_cloud::pcloudy_service::upload_name(c.app, c.version, c.file, march5), c.expected);
    std::tm dec31 {};
    dec31.tm_mday = 31;
    dec31.tm_mon = 11;
    dec31.tm_year = 99;
    EXPECT_EQ(device_cloud::pcloudy_service::upload_name("a", "", "f.apk", dec31), "a__v__31Dec1999.apk");
}

TEST(DeviceCloudTransport, UnreachableServiceGivesTheClientFailure)
{
    // Only the India address is set for pCloudy because these configs name no data centre and so
    // use it. Nothing is expected to listen on port 1, so connecting fails.
    IsolatedEnv env(R"({"browserstackBaseUrl":"http://127.0.0.1:1","pcloudyIndiaUrl":"http://127.0.0.1:1"})");
    TempDir dir;
    write_file(dir / "a.apk", "x");
    for (std::string provider : { "BrowserStack", "PCloudy" }) {
        auto listing = device_cloud::get_devices(provider, account("u", "k"), "android");
        ASSERT_TRUE(listing.contains("error"));
        EXPECT_NE(std::string(listing["error"]).find("127.0.0.1"), std::string::npos);
        EXPECT_NE(
            device_cloud::upload_app((dir / "a.apk").string(), "android", "d", "1", provider, account("u", "k")), "");
        EXPECT_NE(
            device_cloud::delete_app(provider, account("u", "k"), Json { { "vendorData", { { "id", "x" } } } }), "");
    }
}

TEST_F(DeviceCloud, HostCommandsReachTheProviders)
{
    // The messages cover the four commands, and the replies are looked up by message id. Two of
    // them end without a request: /nope.apk does not exist, and x is not a known provider, so its
    // null config does not matter.
    std::vector<Json> messages = {
        { { "id", 1 }, { "cmd", "get_devices_from_device_cloud" },
            { "args", { { "cloudProvider", "BrowserStack" }, { "config", account("u", "k") }, { "os", "android" } } } },
        { { "id", 2 }, { "cmd", "delete_app_in_device_cloud" },
            { "args",
                { { "cloudProvider", "BrowserStack" }, { "config", account("secret-user", "secret-key") },
                    { "mobileApp", { { "vendorData", { { "id", "a1" } } } } } } } },
        { { "id", 3 }, { "cmd", "upload_app_to_device_cloud" },
            { "args",
                { { "filePath", "/nope.apk" }, { "mobileOs", "android" }, { "appName", "demo" }, { "appVersion", "" },
                    { "cloudProvider", "PCloudy" }, { "config", Json::object() } } } },
        { { "id", 4 }, { "cmd", "get_apps_from_device_cloud" },
            { "args",
                { { "mobileOs", "android" }, { "appName", "demo" }, { "cloudProvider", "x" },
                    { "config", nullptr } } } },
    };
    // The header is planted so that its value would show up in run.err if response headers were
    // logged.
    s_fake->script({ { "DELETE /app-automate/app/delete/*",
        { { "status", 200 }, { "body", "{}" }, { "headers", { { "X-Session-Hint", "hidden-value" } } } } } });
    auto run = run_host(messages);
    ASSERT_EQ(run.replies.size(), 4u) << run.err;
    EXPECT_EQ(run.replies[1]["value"]["data"], R"([{"device": "Pixel 7", "os": "android", "os_version": "13.0"}])");
    EXPECT_EQ(run.replies[2]["value"], "");
    EXPECT_EQ(run.replies[3]["value"], "File /nope.apk not found!");
    EXPECT_EQ(run.replies[4]["value"], (Json { { "error", "un-supported device cloud provider x" } }));
    // The diagnostic line shows the status line only: no headers, no credentials.
    EXPECT_NE(run.err.find("Response == HTTP/1.1 200 OK"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("hidden-value"), std::string::npos);
    EXPECT_EQ(run.err.find(crypto::base64_encode(std::string("secret-user:secret-key"))), std::string::npos);
}
