#pragma once

#include "command/dispatcher.hpp"
#include "services/service_table.hpp"

namespace kestrion {

// Routes one message: reserved names to the shell services, everything else to the dispatcher.
class Router {
public:
    Router(Dispatcher& dispatcher, ServiceTable& services);

    void route(std::string cmd, Json args, std::string window, ReplyFn reply);

private:
    Dispatcher& m_dispatcher;
    ServiceTable& m_services;
};

} // namespace kestrion
