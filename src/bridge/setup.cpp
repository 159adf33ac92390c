/*
 * Runs the start-up steps: when crash reporting is enabled it starts the client and then points
 * the dispatch observer at it, and the session heartbeat is started either way.
 */
#include "bridge/setup.hpp"

#include "account/session.hpp"

#include "command/dispatcher.hpp"
#include "support/dirs.hpp"
#include <filesystem>

namespace kestrion {

SetupOutcome run_setup_hook(AppContext& app)
{
    SetupOutcome out;
    if (crash::crash_reporting_enabled(crash::preference_file_path())) {
        // Without a cache directory the spool falls back to the data directory.
        auto spool = dirs::app_cache_dir().value_or(dirs::app_data_dir()) + "/crash";
        if (auto parent = dirs::app_cache_dir())
            std::filesystem::create_directories(*parent);
        // The guard leaves in the outcome, so the caller decides how long it lives.
        out.crash_guard = crash::initialize_crash_reporting(spool);
        // Command names only: arguments may carry paths and secrets.
        set_dispatch_observer(DispatchObserver {
            [](std::string_view cmd) { crash::add_breadcrumb("command", std::string(cmd)); },
            [](std::string_view cmd, std::string_view what) {
                crash::report_exception(std::string(cmd), std::string(what));
            },
        });
    }
    out.heartbeat_started = start_session_heartbeat(app);
    return out;
}

} // namespace kestrion
