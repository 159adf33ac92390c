#pragma once

#include "bridge/router.hpp"
#include "command/dispatcher.hpp"

#include <memory>

namespace kestrion {

struct AuthState;

// The application's core, wired the same way for the window and for kestrion-host: the
// application handle, every command body, the shell services and the router between them.
struct Assembly {
    Assembly(EventSink& events, std::shared_ptr<const AuthState> auth, Runtime* start_runtime);

    AppContext app;
    Dispatcher dispatcher;
    ServiceTable services;
    Router router;
};

} // namespace kestrion
