#pragma once

#include "support/event_sink.hpp"

#include <functional>

namespace kestrion {

struct AuthState;
class Runtime;

// What sign-in, sign-out and the session heartbeat need of the running application. The
// command layer's application handle provides it.
class AccountHost {
public:
    virtual EventSink& events() = 0;
    virtual const AuthState& auth() const = 0;
    // The runtime built at process start (runs the heartbeat); may be null in tests.
    virtual Runtime* start_runtime() = 0;
    virtual void add_exit_hook(std::function<void()> hook) = 0;

protected:
    ~AccountHost() = default;
};

} // namespace kestrion
