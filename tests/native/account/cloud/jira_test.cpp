/*
 * Drives jira_client::create_jira_ticket against a scripted fake HTTP server and checks both the
 * JSON it returns and the requests it sent. The fixture resets the server and writes settings that
 * point at it; a test then scripts answers if it needs to, makes the call, and reads the server's
 * log. The returned object pairs the issue id with an upload word: "na" when no log file was
 * given, "true" or "false" for the attachment's outcome. One test sends the same call through the
 * host process as a command.
 */
#include "account/jira_client.hpp"
#include "common/fake_server.hpp"
#include "common/host.hpp"
#include "common/test_env.hpp"

#include <gtest/gtest.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// The server is static and shared by the suite, so without the reset in SetUp the scripts and
// logged requests of one test would leak into the next. The settings and the temporary directory
// belong to one test.
class Jira : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fake = &shared_fake("jira.py"); }
    void SetUp() override
    {
        s_fake->reset();
        // The credential is stored already encoded; the tests expect it unchanged behind "Basic "
        // in the Authorization header.
        m_env = std::make_unique<IsolatedEnv>(
            dump_json(Json { { "jiraSite", s_fake->url("/") }, { "jiraCredential", "dXNlcjp0b2tlbg==" } }));
        write_file(m_dir / "debug.log", "line 1\nline 2\n");
    }
    std::string log_file() const { return (m_dir / "debug.log").string(); }

    static inline FakeServer* s_fake = nullptr;
    std::unique_ptr<IsolatedEnv> m_env;
    TempDir m_dir;
};

const Json issue = { { "fields", { { "summary", "It broke" }, { "project", { { "key", "KES" } } } } } };

} // namespace

TEST_F(Jira, CreatesTheIssueWithTheCredentialAndDocument)
{
    EXPECT_EQ(jira_client::create_jira_ticket(issue, ""), (Json { { "id", "10001" }, { "upload", "na" } }));
    auto log = s_fake->log();
    // An ASSERT, because the lines below index into the log and must not run when it is empty.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/rest/api/3/issue");
    EXPECT_EQ(log[0]["headers"]["authorization"], "Basic dXNlcjp0b2tlbg==");
    EXPECT_EQ(log[0]["headers"]["accept"], "application/json");
    EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
    // Compared as text, so the document must go out exactly as dump_json writes it, with no
    // wrapper and no reordered members.
    EXPECT_EQ(log[0]["body"], dump_json(issue));
}

TEST_F(Jira, AttachesTheLogAsOneTextPart)
{
    EXPECT_EQ(jira_client::create_jira_ticket(issue, log_file()), (Json { { "id", "10001" }, { "upload", "true" } }));
    auto log = s_fake->log();
    ASSERT_EQ(log.size(), 2u);
    const auto& attach = log[1];
    // The 10001 in the path is the id from the creation's answer, so the attachment has to wait
    // for that answer.
    EXPECT_EQ(attach["path"], "/rest/api/3/issue/10001/attachments");
    EXPECT_EQ(attach["headers"]["authorization"], "Basic dXNlcjp0b2tlbg==");
    EXPECT_EQ(attach["headers"]["x-atlassian-token"], "no-check");
    ASSERT_EQ(attach["parts"].size(), 1u);
    EXPECT_EQ(attach["parts"][0]["name"], "file");
    // The upload name is fixed and does not follow the file on disk, which is called debug.log.
    EXPECT_EQ(attach["parts"][0]["filename"], "debug_logs.txt");
    EXPECT_EQ(attach["parts"][0]["content_type"], "text/plain");
    EXPECT_EQ(attach["parts"][0]["data"], "line 1\nline 2\n");
}

TEST_F(Jira, RepliesByAnswers)
{
    struct Case {
        std::string name;
        Json create; // answer to the creation
        Json attach; // answer to the attachment, null for the default 200
        bool with_log;
        bool missing_log;
        Json expected;
        std::size_t requests;
    };
    // A 201 is fine for the creation but not for the attachment, where the default 200 succeeds.
    // An id counts only as a string, so the number 10001 comes back as "". A refusal with a JSON
    // body still gives an object, while a body that does not parse gives the empty one. When a log
    // was asked for but never sent, upload is "false", not "na".
    std::vector<Case> cases = {
        { "attachment 201 is a failure", Json { { "status", 201 }, { "body", R"({"id":"7"})" } },
            Json { { "status", 201 }, { "body", "[]" } }, true, false, Json { { "id", "7" }, { "upload", "false" } },
            2 },
        { "attachment refused", Json { { "status", 201 }, { "body", R"({"id":"7"})" } },
            Json { { "status", 403 }, { "body", "" } }, true, false, Json { { "id", "7" }, { "upload", "false" } }, 2 },
        { "numeric id", Json { { "status", 201 }, { "body", R"({"id":10001})" } }, nullptr, false, false,
            Json { { "id", "" }, { "upload", "na" } }, 1 },
        { "refused issue sends no attachment", Json { { "status", 400 }, { "body", R"({"errorMessages":["bad"]})" } },
            nullptr, true, false, Json { { "id", "" }, { "upload", "false" } }, 1 },
        { "answer not JSON", Json { { "status", 502 }, { "body", "<html>" } }, nullptr, true, false, Json::object(),
            1 },
        { "log file missing", Json { { "status", 201 }, { "body", R"({"id":"8"})" } }, nullptr, true, true,
            Json { { "id", "8" }, { "upload", "false" } }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_fake->reset();
        Json script { { "POST /rest/api/3/issue", c.create } };
        // Without an entry here the server keeps its default answer for attachments; the star
        // stands for the id and the rest of the path.
        if (!c.attach.is_null())
            script["POST /rest/api/3/issue/*"] = c.attach;
        s_fake->script(script);
        // gone.log is never created, so the path is not empty but cannot be read: the issue is
        // still made and no second request follows.
        std::string file = c.with_log ? (c.missing_log ? (m_dir / "gone.log").string() : log_file()) : "";
        EXPECT_EQ(jira_client::create_jira_ticket(issue, file), c.expected);
        EXPECT_EQ(s_fake->log().size(), c.requests);
    }
}

TEST_F(Jira, UnreachableSiteGivesTheEmptyObject)
{
    // Nothing is expected to listen on loopback port 1, so no answer arrives and the result is the
    // same empty object as for an answer that is not JSON.
    m_env->set_settings(R"({"jiraSite":"http://127.0.0.1:1/","jiraCredential":"x"})");
    EXPECT_EQ(jira_client::create_jira_ticket(issue, log_file()), Json::object());
}

TEST_F(Jira, HostCommand)
{
    auto run = run_host({ { { "id", 1 }, { "cmd", "create_jira_ticket" },
        { "args", { { "data", issue }, { "logFile", log_file() } } } } });
    ASSERT_EQ(run.replies.count(1), 1u) << run.err;
    EXPECT_EQ(run.replies[1]["value"], (Json { { "id", "10001" }, { "upload", "true" } }));
    // The credential must not show up in what the host writes to its error stream.
    EXPECT_EQ(run.err.find("dXNlcjp0b2tlbg=="), std::string::npos);
}
