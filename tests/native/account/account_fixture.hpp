/*
 * Lets tests run the account code against a fake web service in a child process. FakeWebService
 * starts the script, learns its port from its first output line and then talks to it over HTTP to
 * script replies and read the request log. AccountEnv puts the fake's URL into isolated settings
 * and builds an application whose events land in RecordingSink. The fake is created first, because
 * its URL is needed for the settings.
 */
#pragma once

// Shared pieces of the account tests: the fake web service process, an event recorder and an
// isolated environment whose settings point the account code at the fake.
#include "account/auth_state.hpp"
#include "account/ping_state.hpp"
#include "command/context.hpp"
#include "common/test_env.hpp"
#include "support/json.hpp"

#include <httplib.h>

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrion::test {

inline std::string fakes_dir() { return std::string(KESTRION_TEST_DIR) + "/fakes"; }
inline std::string account_test_dir() { return std::string(KESTRION_TEST_DIR) + "/native/account"; }

// The same two values go to the fake's command line and into the settings, so both sides agree on
// the client.
inline const char* kClientId = "cid-Abc_123-xyz";
inline const char* kClientSecret = "secret-Def_456-uvw";

// tests/fakes/web_service.py on a free loopback port, ended with the fixture.
class FakeWebService {
public:
    FakeWebService()
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, out[1]);
        std::string script = fakes_dir() + "/web_service.py";
        std::vector<std::string> args { "/usr/bin/python3", script, "--client-id", kClientId, "--client-secret",
            kClientSecret };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // With the parent's write end closed, a child that dies before printing makes read return
        // 0, so the loop below ends instead of waiting forever.
        close(out[1]);
        if (rc != 0)
            throw std::runtime_error("cannot start the fake web service");
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        // The port follows the last colon: a line ending in ":43121" gives 43121. Output without a
        // colon, such as the empty text of a script that failed early, goes into the exception.
        auto colon = line.rfind(':');
        if (colon == std::string::npos)
            throw std::runtime_error("fake web service did not start: " + line);
        m_port = std::stoi(line.substr(colon + 1));
    }
    ~FakeWebService()
    {
        // The wait after the signal reaps the child, so no zombie remains and the process is gone
        // before the next fixture starts.
        kill(m_pid, SIGTERM);
        int st;
        waitpid(m_pid, &st, 0);
    }
    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    void script(const Json& update) { post("/__script", update); }
    Json log() const { return get("/__log"); }
    Json state() const { return get("/__state"); }
    void clear_log() { post("/__log/clear", Json::object()); }
    // Requests to one path, in order.
    std::vector<Json> requests(const std::string& path) const
    {
        std::vector<Json> out;
        for (auto& r : log())
            if (r["path"] == path)
                out.push_back(r);
        return out;
    }

private:
    Json get(const std::string& path) const
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto res = cli.Get(path.c_str());
        if (!res)
            throw std::runtime_error("fake web service unreachable");
        return parse_json(res->body);
    }
    void post(const std::string& path, const Json& body)
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto res = cli.Post(path.c_str(), dump_json(body), "application/json");
        if (!res || res->status != 200)
            throw std::runtime_error("fake web service refused " + path);
    }

    pid_t m_pid = -1;
    int m_port = 0;
};

// Keeps events in arrival order behind a mutex, so emitting and reading may happen on different
// threads.
class RecordingSink final : public EventSink {
public:
    void emit_all(const std::string& event, const Json& payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(event, payload);
    }
    bool emit_to(const std::string&, const std::string& event, const Json& payload) override
    {
        // No lock is taken here: emit_all takes it, and a std::mutex must not be locked twice by
        // one thread.
        emit_all(event, payload);
        return true;
    }
    // Payloads of login_complete, in order.
    std::vector<std::string> logins()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (auto& [e, p] : m_events)
            if (e == "login_complete")
                out.push_back(p.get<std::string>());
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
};

// Settings aimed at the fake, a fresh HOME, fresh heartbeat counters and an application.
struct AccountEnv {
    explicit AccountEnv(const std::string& base_url, Json extra = Json::object())
        : env(settings_text(base_url, extra))
        , app(sink, build_auth_state(), nullptr)
    {
        reset_ping_values();
    }
    static std::string settings_text(const std::string& base_url, const Json& extra)
    {
        Json s { { "webServiceBaseUrl", base_url }, { "oauthClientId", kClientId },
            { "oauthClientSecret", kClientSecret }, { "urlOpener", fakes_dir() + "/browser.py" },
            { "webServiceConnectTimeoutSeconds", 2 }, { "webServiceTimeoutSeconds", 2 } };
        // Applied last, so an entry in extra replaces the default of the same name.
        for (auto& [k, v] : extra.items())
            s[k] = v;
        return dump_json(s);
    }
    // Declaration order matters: env must be in place before build_auth_state reads the settings
    // for app, and sink must exist before app receives it. Destruction runs the other way round.
    IsolatedEnv env;
    RecordingSink sink;
    AppContext app;
};

} // namespace kestrion::test
