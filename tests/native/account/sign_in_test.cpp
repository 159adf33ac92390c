/*
 * Walks the OAuth authorization code sign-in from end to end. authenticate starts a loopback
 * callback server and opens the authorize URL through a fake browser; the fake service redirects
 * to the callback, which exchanges the code, stores the token and runs a check. The fake browser
 * logs the URLs it was given and the answers it got. With following switched off, visit and
 * fetch_callback take the browser's place, so the test decides when a callback arrives. The token
 * file, the ping counters and the recorded events show how an attempt ended.
 */
#include "account/auth.hpp"
#include "account/session.hpp"
#include "account/token_file.hpp"
#include "account_fixture.hpp"
#include "support/crypto.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sched.h>

using namespace kestrion;

namespace {

const Json kUser = Json::parse(R"({"name":"Zed","id":7})");

// The member order matters: env needs the URL of fake, and browser_log needs the directory of env.
class SignInFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opener is a separate program, so its log path and its mode reach it through the
        // environment. With the second variable unset it follows the redirect to the callback.
        setenv("FAKE_BROWSER_LOG", browser_log.c_str(), 1);
        unsetenv("FAKE_BROWSER_FOLLOW");
        fake.script({ { "user", kUser } });
    }
    void TearDown() override
    {
        unsetenv("FAKE_BROWSER_LOG");
        unsetenv("FAKE_BROWSER_FOLLOW");
    }
    // What the fake browser saw, one record per opened URL.
    std::vector<Json> pages()
    {
        std::vector<Json> out;
        std::istringstream lines(test::read_file(browser_log));
        std::string line;
        while (std::getline(lines, line))
            out.push_back(parse_json(line));
        return out;
    }
    // Returns the raw value, still encoded, up to the next ampersand or the end of the text. The
    // key must be present. In "state=ab&x=1" the key state is at 0 and the ampersand at 8, so 8 -
    // 0 - 5 - 1 = 2 characters are taken: "ab".
    static std::string query_value(const std::string& url, const std::string& key)
    {
        auto at = url.find(key + "=");
        auto end = url.find('&', at);
        return url.substr(
            at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
    }
    // Follows the authorize URL by hand and answers the callback's status and body.
    std::pair<int, std::string> visit(const std::string& authorize_url)
    {
        // The client is built from host and port, so only the part after the service's base URL is
        // requested.
        auto path = authorize_url.substr(fake.url().size());
        httplib::Client service("127.0.0.1", fake.port());
        auto redirect = service.Get(path.c_str());
        EXPECT_TRUE(redirect && redirect->status == 302);
        // The client does not follow redirects by default, which leaves the callback URL in the
        // header; it is kept so that a test can send it a second time.
        last_callback = redirect->get_header_value("Location");
        return fetch_callback(last_callback);
    }
    std::pair<int, std::string> fetch_callback(const std::string& url)
    {
        // The port comes from the application's state; only the path and query are taken from the
        // URL.
        auto port = env.app.auth().socket_addr.port;
        httplib::Client cb("127.0.0.1", port);
        auto res = cb.Get(url.substr(url.find("/callback")).c_str());
        // Status 0 means that no HTTP answer came at all, which no real status can be confused
        // with.
        return res ? std::pair { res->status, res->body } : std::pair { 0, std::string() };
    }

    test::FakeWebService fake;
    test::AccountEnv env { fake.url() };
    std::string browser_log = (env.env.dir() / "browser.log").string();
    std::string last_callback;
};

} // namespace

TEST_F(SignInFlow, SignsInThroughTheBrowserAndStoresTheTokenInOrder)
{
    // Odd letter case and a shuffled member order, so the checks below prove that the stored token
    // is normalised and not copied as received.
    fake.script({ { "token_type", "BeArEr" },
        { "token_members", { "refresh_token", "scope", "access_token", "expires_in", "token_type" } } });
    ASSERT_TRUE(save_token(Json { { "access_token", "old" } }));
    // Starts from a paused heartbeat, so the later checks show that a successful sign-in sets both
    // values back.
    FAILED_PINGS().store(7);
    CONTINUE_PINGING().store(false);

    ASSERT_TRUE(authenticate(env.app));

    auto seen = pages();
    // The log can be read at once: authenticate reports the opener's exit status, so it has waited
    // for the fake browser to finish.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["status"], 200);
    EXPECT_EQ(seen[0]["body"], kAuthorizedAnswer);

    auto token = read_token();
    // Collected in iteration order, because comparing two objects would not tell whether the
    // members are stored in the wanted order.
    std::vector<std::string> keys;
    for (auto& [k, v] : token.items())
        keys.push_back(k);
    EXPECT_EQ(
        keys, (std::vector<std::string> { "access_token", "token_type", "expires_in", "refresh_token", "scope" }));
    EXPECT_EQ(token["token_type"], "bearer");
    EXPECT_EQ(token["expires_in"], 3600);
    EXPECT_EQ(token["scope"], "offline_access");
    EXPECT_EQ(FAILED_PINGS().load(), 0u);
    EXPECT_TRUE(CONTINUE_PINGING().load());
    EXPECT_EQ(env.sink.logins(), std::vector<std::string> { dump_json(kUser, 2) });

    // The authorize URL: parameters in order, form-encoded, with the start-up state and pair.
    const auto& auth = env.app.auth();
    auto url = seen[0]["url"].get<std::string>();
    // The redirect address is form-encoded: a colon becomes %3A and a slash %2F. The same text
    // must appear in the authorize URL and in the exchange.
    auto redirect = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(auth.socket_addr.port) + "%2Fcallback";
    EXPECT_EQ(url,
        fake.url() + "/oauth/authorize?response_type=code&client_id=cid-Abc_123-xyz&state=" + auth.csrf_token
            + "&code_challenge=" + auth.pkce->challenge + "&code_challenge_method=S256&redirect_uri=" + redirect
            + "&scope=offline_access");

    auto exchange = fake.requests("/oauth/token").at(0);
    // The client proves itself in the Basic header, so the id and secret do not appear in the body
    // checked below.
    EXPECT_EQ(exchange["headers"]["authorization"],
        "Basic " + crypto::base64_encode(std::string("cid-Abc_123-xyz:secret-Def_456-uvw")));
    EXPECT_EQ(exchange["headers"]["accept"], "application/json");
    EXPECT_EQ(exchange["headers"]["content-type"], "application/x-www-form-urlencoded");
    // The service invents the code, so it is read back from the body before the body is compared
    // whole, order and repeated grant_type included.
    auto code = query_value(exchange["body"].get<std::string>(), "code");
    EXPECT_EQ(exchange["body"],
        "grant_type=authorization_code&code=" + code + "&code_verifier=" + auth.pkce->verifier
            + "&redirect_uri=" + redirect + "&grant_type=authorization_code");
    // The sign-in makes a single check with the new token, which is also the source of the one
    // login event above.
    EXPECT_EQ(fake.requests("/oauth/ping").size(), 1u);
}

TEST_F(SignInFlow, RejectedCallbacksStoreNothingAndKeepTheCounters)
{
    struct Case {
        const char* name;
        Json script;
        int status;
        std::string body;
    };
    // A callback without its code or state is a malformed request and gets 400; an empty body here
    // means the body is not compared. A wrong state or a failed exchange gets 200 with the
    // unauthorized page. The "not JSON" row has a well-formed body and is refused for its content
    // type alone.
    const Case cases[] = {
        { "wrong state", { { "authorize", "wrong_state" } }, 200, kUnauthorizedAnswer },
        { "missing code", { { "authorize", "no_code" } }, 400, "" },
        { "missing state", { { "authorize", "no_state" } }, 400, "" },
        { "exchange refused", { { "token", { { { "status", 400 }, { "body", { { "error", "invalid_grant" } } } } } } },
            200, kUnauthorizedAnswer },
        { "not JSON",
            { { "token",
                { { { "status", 200 }, { "body", R"({"access_token":"a","token_type":"bearer"})" },
                    { "content_type", "text/html" } } } } },
            200, kUnauthorizedAnswer },
        { "no token type", { { "token", { { { "status", 200 }, { "body", { { "access_token", "a" } } } } } } }, 200,
            kUnauthorizedAnswer },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The browser log would otherwise still hold the pages of earlier rows, and the count of
        // one below would fail.
        test::fs::remove(browser_log);
        // Scripts add to each other, so the defaults are put back first; without this a row would
        // inherit the overrides of the row before it.
        fake.script({ { "authorize", "redirect" }, { "token", Json::array() } });
        fake.script(c.script);
        // An older token must be gone after the attempt even though nothing replaces it.
        ASSERT_TRUE(save_token(Json { { "access_token", "before" } }));
        FAILED_PINGS().store(5);
        CONTINUE_PINGING().store(false);
        env.sink.clear();

        // Succeeds even for a rejected callback: the result tells whether the server started and
        // the browser opened, not whether the user got signed in.
        ASSERT_TRUE(authenticate(env.app));
        auto seen = pages();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0]["status"], c.status);
        if (!c.body.empty())
            EXPECT_EQ(seen[0]["body"], c.body);
        EXPECT_FALSE(test::fs::exists(*token_file_path())) << "signed out at once";
        EXPECT_EQ(FAILED_PINGS().load(), 5u);
        EXPECT_FALSE(CONTINUE_PINGING().load());
        EXPECT_TRUE(env.sink.logins().empty());
    }
}

TEST_F(SignInFlow, EachAttemptHasItsOwnStateAndTakesOneCallback)
{
    // The fake browser now only logs the URL, which leaves both attempts open for the visits
    // below.
    setenv("FAKE_BROWSER_FOLLOW", "0", 1);
    ASSERT_TRUE(authenticate(env.app));
    ASSERT_TRUE(authenticate(env.app)); // the tab was closed; Log In again
    auto seen = pages();
    ASSERT_EQ(seen.size(), 2u);
    auto first = seen[0]["url"].get<std::string>();
    auto second = seen[1]["url"].get<std::string>();
    // The first attempt uses the state made at start-up; later ones need a fresh state and
    // challenge, or an old tab could complete a new attempt.
    EXPECT_EQ(query_value(first, "state"), env.app.auth().csrf_token);
    EXPECT_NE(query_value(first, "state"), query_value(second, "state"));
    EXPECT_NE(query_value(first, "code_challenge"), query_value(second, "code_challenge"));
    // Unpadded Base64 carries six bits a character: 16 bytes need 22 characters, and the 32 bytes
    // of a SHA-256 digest need 43.
    EXPECT_EQ(query_value(second, "state").size(), 22u);
    EXPECT_EQ(query_value(second, "code_challenge").size(), 43u);

    // The old tab goes first on purpose: its wrong state must be refused without using up the
    // attempt that is still waiting.
    EXPECT_EQ(visit(first), (std::pair<int, std::string> { 200, kUnauthorizedAnswer })) << "replaced attempt";
    EXPECT_EQ(visit(second), (std::pair<int, std::string> { 200, kAuthorizedAnswer }));
    EXPECT_TRUE(test::fs::exists(*token_file_path()));
    // The stale attempt's callback never reached the exchange; the second passed the fake's
    // S256 check with its own verifier.
    EXPECT_EQ(fake.requests("/oauth/token").size(), 1u);

    // With the file gone, a replayed callback that were accepted would show up as a new token
    // file.
    remove_token();
    EXPECT_EQ(fetch_callback(last_callback), (std::pair<int, std::string> { 200, kUnauthorizedAnswer })) << "replayed";
    EXPECT_FALSE(test::fs::exists(*token_file_path()));
}

TEST_F(SignInFlow, FailsWhenTheOpenerFailsOrThePortIsTaken)
{
    // /bin/false starts and exits with 1, so this is the case of an opener that runs but reports
    // failure.
    env.env.set_settings(test::AccountEnv::settings_text(fake.url(), { { "urlOpener", "/bin/false" } }));
    auto r = authenticate(env.app);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("exited with status 1"), std::string::npos) << r.error();

    // Here the program cannot be started at all, and the system's own error text is passed on.
    env.env.set_settings(test::AccountEnv::settings_text(fake.url(), { { "urlOpener", "/nonexistent/opener" } }));
    r = authenticate(env.app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory");

    // Another program holds the loopback port of a second application.
    test::RecordingSink sink;
    AppContext other(sink, build_auth_state(), nullptr);
    // The port number is already fixed in the application's state but not yet in use, so the test
    // can take it before authenticate tries to listen there.
    int squatter = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(other.auth().socket_addr.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);
    r = authenticate(other);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not start the sign-in callback server on " + other.auth().socket_addr.text());
    ::close(squatter);
}

TEST_F(SignInFlow, AnApplicationClosedRightAfterAnAttemptStopsItsCallbackServer)
{
    // The opener fails before the server's loop has had a chance to start; closing must not hang.
    env.env.set_settings(test::AccountEnv::settings_text(fake.url(), { { "urlOpener", "/nonexistent/opener" } }));
    // One core, as on a loaded machine: the server's thread waits its turn behind this one.
    cpu_set_t before, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // Threads created later inherit this mask, so the callback server's thread has to share the
    // one core with this loop.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Used as a scope guard: the mask is restored even when an ASSERT leaves the test early. The
    // deleter frees nothing, since the set lives on the stack.
    std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> restore(
        &before, [](cpu_set_t* all) { sched_setaffinity(0, sizeof *all, all); });
    // Whether the server thread has run before the shutdown depends on the scheduler, so one round
    // proves little and the attempt is repeated.
    for (int i = 0; i < 200; ++i) {
        test::RecordingSink sink;
        AppContext app(sink, build_auth_state(), nullptr);
        ASSERT_FALSE(authenticate(app));
        app.shutdown();
    }
}
