#pragma once

#include "bridge/services.hpp"
#include "command/dispatcher.hpp"

namespace kestrion {

// Deepest nesting of arrays and objects a message's arguments may have. Real messages stay
// within a dozen levels; bodies and services copy and dump their arguments recursively.
inline constexpr std::size_t kMaxMessageDepth = 256;

// Routes one message: reserved names to the shell services, everything else to the dispatcher.
// Arguments nested deeper than kMaxMessageDepth are refused before either sees them.
class Router {
public:
    Router(Dispatcher& dispatcher, ServiceTable& services);

    void route(std::string cmd, Json args, std::string window, ReplyFn reply);

private:
    Dispatcher& m_dispatcher;
    ServiceTable& m_services;
};

} // namespace kestrion
