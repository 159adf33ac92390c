#pragma once

#include "command/context.hpp"
#include "shell/crash_reporting.hpp"

#include <memory>

namespace kestrion {

struct SetupOutcome {
    std::unique_ptr<crash::Guard> crash_guard; // present when crash reporting is on
    bool heartbeat_started = false;
};

// The work of the setup hook, without GTK: the crash-reporting decision from the preference
// file, the crash client, then the session heartbeat on the start-up runtime.
SetupOutcome run_setup_hook(AppContext& app);

} // namespace kestrion
