/*
 * Follows crash reporting from the preference file to an envelope arriving over HTTP. The
 * preference and DSN tests call the parsing functions directly, while the client tests run a
 * loopback server, hand its address over as crashReportDsn in the JSON given to IsolatedEnv, and
 * read back what arrived. Each client test holds the guard from initialize_crash_reporting in an
 * inner scope and calls flush before leaving it, so delivery is over before envelopes are counted.
 * The spool folder is what links a crashed process to the next start.
 */
#include "common/test_env.hpp"
#include "shell/crash_reporting.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace kestrion;
using namespace kestrion::test;
using namespace std::chrono_literals;

TEST(CrashPreference, DecisionTable)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> content; // nullopt: no file
        bool expected;
    };
    // In a document that parses, just the boolean true turns reporting off; the string "true", the
    // number 1, null or a document that is not an object leaves it on. Content that does not
    // parse, including an empty file and invalid UTF-8, turns it off, yet a file that does not
    // exist leaves it on.
    const Case cases[] = {
        { "missing", std::nullopt, true },
        { "empty object", "{}", true },
        { "false", R"({"disableHealthCheck": false})", true },
        { "true", R"({"disableHealthCheck": true, "theme": "dark"})", false },
        { "string true", R"({"disableHealthCheck": "true"})", true },
        { "null", R"({"disableHealthCheck": null})", true },
        { "number", R"({"disableHealthCheck": 1})", true },
        { "array document", "[true]", true },
        { "string document", "\"x\"", true },
        { "empty file", "", false },
        { "syntax error", "{\"disableHealthCheck\": tru", false },
        { "not utf-8", "{\"a\": \"\xff\xfe\"}", false },
    };
    for (auto& c : cases) {
        auto path = dir / (std::string(c.name) + ".preference");
        if (c.content)
            write_file(path, *c.content);
        EXPECT_EQ(crash::crash_reporting_enabled(path), c.expected) << c.name;
    }
    // A directory where the file should be cannot be read: off.
    std::filesystem::create_directories(dir / "dir.preference");
    EXPECT_FALSE(crash::crash_reporting_enabled(dir / "dir.preference"));
}

TEST(CrashPreference, PathAndRelease)
{
    IsolatedEnv env;
    EXPECT_EQ(crash::preference_file_path(),
        (env.home() / ".local/share/dev.kestrion.workbench/.preferences/user.preference").string());
    EXPECT_EQ(crash::release_text(), "Kestrion @ 1.4.33");
    EXPECT_FALSE(crash::parse_dsn(""));
    EXPECT_FALSE(crash::parse_dsn("https://host/1"));
    EXPECT_FALSE(crash::parse_dsn("https://key@host/abc"));
    auto d = crash::parse_dsn("https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/4242");
    ASSERT_TRUE(d);
    // The key is left out of the URL and the last path segment moves into the API path, so 4242
    // becomes /api/4242/envelope/.
    EXPECT_EQ(d->envelope_url(), "https://o1.ingest.example.io/api/4242/envelope/");
}

namespace {
struct Envelope {
    Json header, item, payload;
    std::string auth;
};

// A loopback stand-in for the crash-report service that keeps every envelope it receives.
class Sink {
public:
    Sink()
    {
        // The body is read as three lines: envelope header, item header, payload. The payload has
        // to be single-line JSON, because getline would cut an indented one at its first line
        // break and the parse would fail.
        m_server.Post(R"(/api/(\d+)/envelope/)", [this](const httplib::Request& req, httplib::Response& res) {
            std::istringstream in(req.body);
            std::string h, i, p;
            std::getline(in, h);
            std::getline(in, i);
            std::getline(in, p);
            std::lock_guard lock(m_mutex);
            m_envelopes.push_back(
                { Json::parse(h), Json::parse(i), Json::parse(p), req.get_header_value("X-Sentry-Auth") });
            EXPECT_EQ(m_envelopes.back().item["length"].get<size_t>(), p.size());
            res.set_content("{}", "application/json");
        });
        // Binding comes before the thread starts, so the port is already settled when dsn() builds
        // an address from it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(5ms);
    }
    ~Sink()
    {
        // stop() makes listen_after_bind return; without it the join would never finish, and
        // destroying a thread that is still joinable would terminate the program.
        m_server.stop();
        m_thread.join();
    }
    std::string dsn() const
    {
        return "http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(m_port) + "/42";
    }
    std::vector<Envelope> envelopes()
    {
        std::lock_guard lock(m_mutex);
        return m_envelopes;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    // Guards m_envelopes, which the server's handler threads append to and the test thread copies.
    std::mutex m_mutex;
    std::vector<Envelope> m_envelopes;
};
} // namespace

TEST(CrashClient, ReportsCommandExceptionsWithCappedBreadcrumbs)
{
    Sink sink;
    IsolatedEnv env(R"({"crashReportDsn": ")" + sink.dsn() + R"("})");
    TempDir spool;
    {
        auto guard = crash::initialize_crash_reporting(spool.str());
        // Crumbs 0 to 149 overrun the cap of 100, so the oldest 50 are dropped and 50 to 149
        // remain, still in order.
        for (int i = 0; i < 150; ++i)
            crash::add_breadcrumb("command", "get_repo_status " + std::to_string(i));
        crash::report_exception("get_repo_status", "vector::_M_range_check");
        crash::flush();
    }
    auto got = sink.envelopes();
    ASSERT_EQ(got.size(), 1u);
    auto& e = got[0];
    EXPECT_EQ(e.payload["release"], "Kestrion @ 1.4.33");
    EXPECT_EQ(e.payload["level"], "error");
    EXPECT_EQ(e.payload["exception"]["values"][0]["value"], "vector::_M_range_check");
    auto crumbs = e.payload["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 100u);
    EXPECT_EQ(crumbs.front()["message"], "get_repo_status 50");
    EXPECT_EQ(crumbs.back()["message"], "get_repo_status 149");
    EXPECT_EQ(e.header["event_id"], e.payload["event_id"]);
    EXPECT_EQ(e.item["type"], "event");
    EXPECT_NE(e.auth.find("sentry_key=0123456789abcdef0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(e.payload["contexts"].contains("os"));
    EXPECT_TRUE(e.payload["contexts"].contains("device"));
    // Nothing of the process environment travels.
    EXPECT_EQ(dump_json(e.payload).find(env.home().string()), std::string::npos);
}

TEST(CrashClient, FatalSignalIsSpooledAndSentOnNextStart)
{
    Sink sink;
    IsolatedEnv env(R"({"crashReportDsn": ")" + sink.dsn() + R"("})");
    TempDir spool;
    // fork copies just the calling thread, so the sink goes on listening in the parent alone.
    pid_t child = fork();
    if (child == 0) {
        // A separate process stands in for the run that crashes.
        auto guard = crash::initialize_crash_reporting(spool.str());
        // The pointer itself is volatile, so the compiler has to read it and cannot assume it is
        // null and drop the store.
        volatile int* p = nullptr;
        *p = 1;
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child has to die of the signal itself: a handler that wrote the spool and then exited
    // normally would fail here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    ASSERT_TRUE(std::filesystem::exists(spool / "native-crash.spool"));
    {
        // This must be the same folder the child used, since the spool file in it is the only
        // trace of the crash. Its removal afterwards keeps a later start from sending the crash
        // again.
        auto guard = crash::initialize_crash_reporting(spool.str());
        crash::flush();
    }
    EXPECT_FALSE(std::filesystem::exists(spool / "native-crash.spool"));
    auto got = sink.envelopes();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload["level"], "fatal");
    EXPECT_EQ(got[0].payload["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_FALSE(got[0].payload["exception"]["values"][0]["stacktrace"]["frames"].empty());
}

TEST(CrashClient, NoDsnSendsNothing)
{
    Sink sink;
    IsolatedEnv env(R"({"crashReportDsn": ""})");
    TempDir spool;
    {
        auto guard = crash::initialize_crash_reporting(spool.str());
        crash::report_exception("x", "boom");
        crash::flush();
    }
    EXPECT_TRUE(sink.envelopes().empty());
}
