/*
 * Holds the shared services that command bodies use: it starts the shell runtime on first use,
 * collects exit hooks, and on shutdown runs those hooks before it stops the runtime.
 */
#include "command/context.hpp"

#include "account/auth_state.hpp"
#include "support/runtime.hpp"

#include <algorithm>
#include <thread>

namespace kestrion {

AppContext::AppContext(EventSink& events, std::shared_ptr<const AuthState> auth, Runtime* start_runtime)
    : m_events(events)
    , m_auth(std::move(auth))
    , m_start_runtime(start_runtime)
{
}

AppContext::~AppContext() { shutdown(); }

Runtime& AppContext::shell_runtime()
{
    std::call_once(m_runtime_once, [this] {
        // Bodies block (git, files, HTTP), so keep enough workers for several at once.
        unsigned n = std::max(4u, std::thread::hardware_concurrency());
        m_shell_runtime = std::make_unique<Runtime>(n, 4);
    });
    return *m_shell_runtime;
}

void AppContext::add_exit_hook(std::function<void()> hook)
{
    std::lock_guard lock(m_hooks_mutex);
    m_exit_hooks.push_back(std::move(hook));
}

void AppContext::shutdown()
{
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(m_hooks_mutex);
        // Swapping the list out lets the hooks run without the lock, so a hook may add another
        // without deadlock, and a second shutdown, as from the destructor, does not repeat them.
        hooks.swap(m_exit_hooks);
    }
    for (auto& hook : hooks)
        hook();
    if (m_shell_runtime)
        m_shell_runtime->shutdown();
}

} // namespace kestrion
