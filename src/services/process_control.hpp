#pragma once

// How process.exit and process.relaunch end the application. kestrion-host uses the defaults
// (run the exit hooks, then end or re-execute the process); the GTK app installs its own so
// that the main loop ends in order.
#include "command/context.hpp"

#include <functional>

namespace kestrion::services {

struct ProcessControl {
    std::function<void(AppContext&, int code)> exit;
    std::function<void(AppContext&)> relaunch;
};

void set_process_control(ProcessControl control);

} // namespace kestrion::services
