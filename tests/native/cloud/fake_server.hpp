/*
 * Gives tests a local HTTP server to talk to. The constructor spawns the script, waits until it
 * prints its port, and keeps process and port; the destructor ends the process. Tests build
 * addresses with url() and steer the fake through control(), which the short methods below wrap.
 * Failures to start or to reach it are thrown.
 */
#pragma once

// Starts one of the Python fakes of tests/fakes on 127.0.0.1 and talks to its control routes.
#include "common/process.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrion::test {

class FakeServer {
public:
    explicit FakeServer(const std::string& script)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        std::string path = std::string(KESTRION_TEST_DIR) + "/fakes/" + script;
        std::vector<std::string> argv { "/usr/bin/python3", path };
        // Points into the strings of argv, which must stay unchanged until the spawn is done; the
        // null pointer ends the list.
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, out[1]);
        int rc = posix_spawn(&m_pid, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent gives up its writing end, or the read below would never see the end of the
        // stream if the child died without printing.
        close(out[1]);
        if (rc != 0)
            throw std::runtime_error("cannot start " + path);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        // The line reads like "PORT 40123"; the number starts after five characters.
        if (line.rfind("PORT ", 0) != 0)
            throw std::runtime_error("fake did not start: " + line);
        m_port = std::stoi(line.substr(5));
    }
    ~FakeServer()
    {
        // Without a child the value is -1, and kill with -1 would signal all processes it may
        // reach.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Collects the ended child, so no zombie is left.
            waitpid(m_pid, &status, 0);
        }
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }

    Json control(const std::string& path, const Json& body = Json::object()) const
    {
        http::Request req;
        req.method = path == "/__log" ? "GET" : "POST";
        req.url = url(path);
        if (req.method == "POST")
            req.body = dump_json(body);
        auto r = http::perform(req);
        if (!r)
            throw std::runtime_error(r.error());
        return parse_json(r->body);
    }
    // Sets answers, e.g. {"GET /x": {"status": 401}}.
    void script(const Json& routes) const { control("/__script", routes); }
    void reset() const { control("/__reset"); }
    Json log() const { return control("/__log"); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// One fake of each kind per test program, started on first use and stopped at exit.
inline FakeServer& shared_fake(const std::string& script)
{
    static std::map<std::string, std::unique_ptr<FakeServer>> fakes;
    auto& slot = fakes[script];
    // If starting throws, the slot stays empty and the next call tries again.
    if (!slot)
        slot = std::make_unique<FakeServer>(script);
    return *slot;
}

// Builds a zip with tests/fakes/make_zip.py from a list of entry descriptions.
inline void make_zip(const std::string& out_path, const Json& entries)
{
    // The entries go to the script as its input, wrapped in an object.
    auto r = run_process({ "/usr/bin/python3", std::string(KESTRION_TEST_DIR) + "/fakes/make_zip.py", out_path },
        dump_json(Json { { "entries", entries } }));
    if (r.exit_code != 0)
        throw std::runtime_error("make_zip failed: " + r.err);
}

} // namespace kestrion::test
