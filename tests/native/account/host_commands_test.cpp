/*
 * Runs the account commands through the host process and checks its replies and events. The
 * service address is a loopback port where nothing is expected to answer, so pings show the
 * failure paths. The token file lives in the isolated environment and carries the sign-in state
 * from one host run to the next.
 */
#include "account_fixture.hpp"
#include "common/host.hpp"

#include <gtest/gtest.h>

using namespace kestrion;

TEST(AccountCommands, TokenAndSecretCommandsThroughTheHost)
{
    test::IsolatedEnv env(test::AccountEnv::settings_text("http://127.0.0.1:1", Json::object()));
    auto run = test::run_host({
        { { "id", 1 }, { "cmd", "save_token" },
            { "args", { { "token", { { "refresh_token", "r" }, { "access_token", "a" } } } } } },
        { { "id", 2 }, { "cmd", "read_token" }, { "args", Json::object() } },
        { { "id", 3 }, { "cmd", "encrypt_secret" }, { "args", { { "secret", "x" } } } },
        { { "id", 4 }, { "cmd", "decrypt_secret" }, { "args", { { "secret", "two words" } } } },
        { { "id", 5 }, { "cmd", "ping" }, { "args", { { "allowRetry", false } } } },
    });
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.replies[1]["value"], nullptr);
    // Compared as text because the members must come back in the order they were saved, here with
    // refresh_token first.
    EXPECT_EQ(dump_json(run.replies[2]["value"]), R"({"refresh_token":"r","access_token":"a"})");
    EXPECT_EQ(run.replies[3]["value"].get<std::string>().size(), 40u);
    EXPECT_EQ(run.replies[4]["value"], "two words");
    // With a token on disk the unreachable service is a connect error, and the same word goes out
    // once as the login event.
    EXPECT_EQ(run.replies[5]["value"], "qzp_connect_error");
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0]["event"], "login_complete");
    EXPECT_EQ(run.events[0]["payload"], "qzp_connect_error");

    auto out = test::run_host({ { { "id", 1 }, { "cmd", "log_out" }, { "args", Json::object() } } });
    EXPECT_EQ(out.replies[1]["value"], nullptr);
    EXPECT_EQ(out.events.size(), 1u);
    // Async commands run side by side, so the check goes in a run of its own.
    out = test::run_host({ { { "id", 1 }, { "cmd", "ping" }, { "args", { { "allowRetry", true } } } } });
    // The log_out run has deleted the token, so the same ping now answers unauthorized instead of
    // a connect error.
    EXPECT_EQ(out.replies[1]["value"], "qzp_unauthorized");
    EXPECT_EQ(out.events.size(), 2u); // no token: both checks say so
}

TEST(AccountCommands, SaveTokenRejectsWhenItCannotWrite)
{
    test::IsolatedEnv env;
    // A regular file stands where the cache directory's parent should be, so creating the
    // directory fails whatever rights the user has. The host inherits the variable from this
    // process.
    test::write_file(env.home() / "blocker", "");
    setenv("XDG_CACHE_HOME", (env.home() / "blocker").c_str(), 1);
    auto run
        = test::run_host({ { { "id", 1 }, { "cmd", "save_token" }, { "args", { { "token", Json::object() } } } } });
    EXPECT_EQ(run.replies[1]["ok"], false);
    EXPECT_EQ(run.replies[1]["error"], "Error creating cache directory!");
}
