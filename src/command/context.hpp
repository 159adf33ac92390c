#pragma once

#include "account/account_host.hpp"
#include "support/event_sink.hpp"
#include "support/json.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrion {

class Runtime;

// The application handle: what bodies may reach of the running application.
class AppContext final : public AccountHost {
public:
    AppContext(EventSink& events, std::shared_ptr<const AuthState> auth, Runtime* start_runtime);
    ~AppContext();

    EventSink& events() override { return m_events; }
    const AuthState& auth() const override { return *m_auth; }
    std::shared_ptr<const AuthState> auth_handle() const { return m_auth; }

    // The shell's multi-threaded runtime for async commands, created on first use.
    Runtime& shell_runtime();
    // The runtime built at process start (runs the heartbeat); may be null in tests.
    Runtime* start_runtime() override { return m_start_runtime; }

    // Joins the shell runtime's threads; pending tasks end without replying. Runs the exit
    // hooks first (they kill the children the interface started).
    void shutdown();
    void add_exit_hook(std::function<void()> hook) override;

private:
    EventSink& m_events;
    std::shared_ptr<const AuthState> m_auth;
    Runtime* m_start_runtime;
    std::once_flag m_runtime_once;
    std::unique_ptr<Runtime> m_shell_runtime;
    std::mutex m_hooks_mutex;
    std::vector<std::function<void()>> m_exit_hooks;
};

// One call's injected arguments: the application handle and the calling window.
struct CallContext {
    AppContext& app;
    std::string window;

    void emit_all(const std::string& event, const Json& payload) const { app.events().emit_all(event, payload); }
    bool emit_window(const std::string& event, const Json& payload) const
    {
        return app.events().emit_to(window, event, payload);
    }
};

} // namespace kestrion
