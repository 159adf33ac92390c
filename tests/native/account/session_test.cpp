/*
 * Exercises ping, log_out and the started heartbeat against a fake web service. A check sends the
 * stored access token; if that is refused, it tries the refresh token and checks again with the
 * new one. Tests seed the token file and the global ping counters first, then compare the returned
 * status, the recorded login events, the requests the service saw and what is left on disk.
 */
#include "account/session.hpp"
#include "account/token_file.hpp"
#include "account_fixture.hpp"
#include "support/runtime.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace kestrion;

namespace {

const Json kUser = Json::parse(R"({"name":"Zed","id":7,"roles":["a","b"]})");
const Json kGoodToken = Json { { "access_token", "good" }, { "refresh_token", "r-good" } };

// The member order matters: env is built from fake.url(), so fake must come first, and being
// destroyed last it also outlives the application that talks to it. SetUp makes the service accept
// exactly the two values of kGoodToken.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.script({ { "user", kUser }, { "access_tokens", { "good" } }, { "refresh_tokens", { "r-good" } } });
    }
    test::FakeWebService fake;
    test::AccountEnv env { fake.url() };
};

// What a check leaves on disk: the same token, no file at all, or a new token from a refresh.
enum class After { Kept, Removed, Refreshed };

} // namespace

TEST_F(Session, CheckOutcomesEventsAndStoredToken)
{
    const std::string user_text = dump_json(kUser, 2);
    struct Case {
        const char* name;
        Json token; // null: no file
        Json ping_script; // queued ping answers
        bool allow_retry;
        std::size_t failed_before;
        std::string status;
        std::vector<std::string> events;
        After after;
        std::size_t refreshes;
    };
    // Both have an access token the service refuses; they differ in whether the refresh token is
    // accepted, which decides if the second check happens.
    const Json stale_good { { "access_token", "stale" }, { "refresh_token", "r-good" } };
    const Json stale_bad { { "access_token", "stale" }, { "refresh_token", "r-bad" } };
    // With allow_retry, a refused refresh answers skip and keeps the token while fewer than three
    // failures were counted; at three it signs out. The two queued 500s cover the first check and
    // the one after the refresh, so the refreshed token stays although the status is unauthorized.
    // A 403 or a 2xx without a user never leads to a refresh. The hang outlasts the client's wait
    // and counts as a connect error.
    const Case cases[] = {
        { "signed in", kGoodToken, Json::array(), false, 0, kAuthorized, { user_text }, After::Kept, 0 },
        { "no token", nullptr, Json::array(), false, 0, kUnauthorized, { kUnauthorized, kUnauthorized }, After::Removed,
            1 },
        { "refused, refresh good", stale_good, Json::array(), false, 0, kAuthorized, { user_text }, After::Refreshed,
            1 },
        { "refused, refresh good, tolerated", stale_good, Json::array(), true, 0, kAuthorized, { "skip", user_text },
            After::Refreshed, 1 },
        { "refused, refresh bad", stale_bad, Json::array(), false, 0, kUnauthorized, { kUnauthorized }, After::Removed,
            1 },
        { "refused, refresh bad, tolerated", stale_bad, Json::array(), true, 2, kSkipCheck, { "skip" }, After::Kept,
            1 },
        { "refused, refresh bad, no longer tolerated", stale_bad, Json::array(), true, 3, kUnauthorized,
            { kUnauthorized }, After::Removed, 1 },
        { "server error", kGoodToken, Json::array({ Json { { "status", 500 } }, Json { { "status", 500 } } }), false, 0,
            kUnauthorized, { kUnauthorized }, After::Refreshed, 1 },
        { "forbidden", kGoodToken, Json::array({ Json { { "status", 403 }, { "body", { { "message", "no" } } } } }),
            true, 0, kForbidden, { kForbidden }, After::Kept, 0 },
        { "2xx without user", kGoodToken, Json::array({ Json { { "status", 200 }, { "body", { { "ok", true } } } } }),
            false, 0, kConnectError, { kConnectError }, After::Kept, 0 },
        { "2xx not JSON", kGoodToken, Json::array({ Json { { "status", 204 }, { "body", "" } } }), false, 0,
            kConnectError, { kConnectError }, After::Kept, 0 },
        { "hung service", kGoodToken, Json::array({ Json { { "hang", 4 } } }), false, 0, kConnectError,
            { kConnectError }, After::Kept, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one fixture, so the token, request log, events and counter are set afresh; a
        // null token then really means that no file exists.
        remove_token();
        if (!c.token.is_null())
            ASSERT_TRUE(save_token(c.token));
        fake.script({ { "ping", c.ping_script }, { "refresh_tokens", { "r-good" } } });
        fake.clear_log();
        env.sink.clear();
        // ping reads this count to decide whether a failed refresh is still tolerated.
        FAILED_PINGS().store(c.failed_before);

        EXPECT_EQ(ping(env.app, c.allow_retry), c.status);
        EXPECT_EQ(env.sink.logins(), c.events);
        auto refreshes = fake.requests("/oauth/token");
        EXPECT_EQ(refreshes.size(), c.refreshes);
        auto stored = read_token();
        switch (c.after) {
        case After::Kept:
            EXPECT_EQ(stored, c.token);
            break;
        case After::Removed:
            EXPECT_FALSE(test::fs::exists(*token_file_path()));
            break;
        case After::Refreshed:
            // The service makes up the new access token, so only its difference from the old one
            // can be checked, along with the stored shape: five members, access_token first.
            EXPECT_NE(token_member(stored, "access_token"), token_member(c.token, "access_token"));
            EXPECT_EQ(stored.begin().key(), "access_token");
            EXPECT_EQ(stored.size(), 5u);
            break;
        }
        EXPECT_EQ(FAILED_PINGS().load(), c.failed_before) << "the check itself never counts";
    }
}

TEST_F(Session, RequestsCarryTokensClientAndUserAgent)
{
    ASSERT_TRUE(save_token(Json { { "access_token", "stale" }, { "refresh_token", "r-good" } }));
    EXPECT_EQ(ping(env.app, false), kAuthorized);
    auto pings = fake.requests("/oauth/ping");
    // The first ping is refused with the stale token; the second follows the refresh.
    ASSERT_EQ(pings.size(), 2u);
    EXPECT_EQ(pings[0]["headers"]["authorization"], "Bearer stale");
    EXPECT_TRUE(pings[0]["headers"]["user-agent"].get<std::string>().starts_with("Kestrion-DeskTop/0.0.0 ("));
    EXPECT_EQ(pings[0]["body"], "");
    auto refresh = fake.requests("/oauth/token").at(0);
    EXPECT_EQ(refresh["method"], "POST");
    EXPECT_EQ(refresh["headers"]["authorization"], "Bearer stale");
    // The query arrives as a list of pairs, so this comparison fixes the order of the parameters
    // as well as their values.
    EXPECT_EQ(refresh["query"],
        Json::parse(R"([["grant_type","refresh_token"],["refresh_token","r-good"],)"
                    R"(["client_id","cid-Abc_123-xyz"],["client_secret","secret-Def_456-uvw"]])"));
    // The repeated check must use the token that the refresh has just written to disk, not the one
    // it started with.
    EXPECT_EQ(pings[1]["headers"]["authorization"], "Bearer " + token_member(read_token(), "access_token"));
}

TEST_F(Session, ConcurrentChecksShareOneRefresh)
{
    ASSERT_TRUE(save_token(Json { { "access_token", "stale" }, { "refresh_token", "r-good" } }));
    std::string a, b;
    // Both threads may find the same stale token. Whichever comes second has to pick up the token
    // the first one obtained instead of spending the refresh token again, so one exchange is
    // logged. The results may be read only after both joins.
    std::thread t1([&] { a = ping(env.app, false); });
    std::thread t2([&] { b = ping(env.app, false); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, kAuthorized);
    EXPECT_EQ(b, kAuthorized);
    EXPECT_EQ(fake.requests("/oauth/token").size(), 1u);
}

TEST_F(Session, UnreachableServiceKeepsTheToken)
{
    test::AccountEnv down("http://127.0.0.1:1");
    ASSERT_TRUE(save_token(kGoodToken));
    // Retrying is allowed here, yet the answer is a connect error and not a skip: a service that
    // cannot be reached says nothing about the token, so the token stays.
    EXPECT_EQ(ping(down.app, true), kConnectError);
    EXPECT_EQ(down.sink.logins(), std::vector<std::string> { kConnectError });
    EXPECT_EQ(read_token(), kGoodToken);
}

TEST_F(Session, LogOutRemovesTheTokenAndLeavesTheCounters)
{
    ASSERT_TRUE(save_token(kGoodToken));
    // Neither value is what reset_ping_values leaves behind, so a log_out that touched the
    // counters would show.
    FAILED_PINGS().store(4);
    CONTINUE_PINGING().store(false);
    log_out(env.app);
    EXPECT_FALSE(test::fs::exists(*token_file_path()));
    EXPECT_EQ(env.sink.logins(), std::vector<std::string> { kUnauthorized });
    EXPECT_EQ(FAILED_PINGS().load(), 4u);
    EXPECT_FALSE(CONTINUE_PINGING().load());
    log_out(env.app); // nothing to delete: still fine
}

TEST_F(Session, StartedHeartbeatRunsItsFirstTwoChecksAtOnce)
{
    ASSERT_TRUE(save_token(kGoodToken));
    // The fixture's application was built without a runtime, and the loop has nothing to run on.
    EXPECT_FALSE(start_session_heartbeat(env.app)) << "no start runtime";
    // Declared before the application that keeps a pointer to it, so it is destroyed after that
    // application.
    Runtime runtime(1);
    test::RecordingSink sink;
    AppContext app(sink, build_auth_state(), &runtime);
    ASSERT_TRUE(start_session_heartbeat(app));
    // Polls because the checks run on the runtime's thread; 1200 rounds of 25 ms allow up to 30
    // seconds on a slow machine.
    for (int i = 0; i < 1200 && sink.logins().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(sink.logins(), (std::vector<std::string> { dump_json(kUser, 2), dump_json(kUser, 2) }));
    EXPECT_EQ(fake.requests("/oauth/ping").size(), 2u);
    // The loop waits for its next tick on the runtime; stop the runtime before the app goes.
    runtime.shutdown();
}
