#pragma once

// Starts one of the Python fakes of tests/fakes on 127.0.0.1 and talks to its control routes.
#include "common/daemon.hpp"
#include "common/process.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrion::test {

class FakeServer {
public:
    explicit FakeServer(const std::string& script)
        : m_daemon({ "/usr/bin/python3", std::string(KESTRION_TEST_DIR) + "/fakes/" + script }, true)
    {
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    int port() const { return m_daemon.port(); }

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
    Daemon m_daemon;
};

// One fake of each kind per test program, started on first use and stopped at exit.
inline FakeServer& shared_fake(const std::string& script)
{
    static std::map<std::string, std::unique_ptr<FakeServer>> fakes;
    auto& slot = fakes[script];
    if (!slot)
        slot = std::make_unique<FakeServer>(script);
    return *slot;
}

// Builds a zip with tests/fakes/make_zip.py from a list of entry descriptions.
inline void make_zip(const std::string& out_path, const Json& entries)
{
    auto r = run_process({ "/usr/bin/python3", std::string(KESTRION_TEST_DIR) + "/fakes/make_zip.py", out_path },
        dump_json(Json { { "entries", entries } }));
    if (r.exit_code != 0)
        throw std::runtime_error("make_zip failed: " + r.err);
}

} // namespace kestrion::test
