#include "app/setup_hook.hpp"

#include "bridge/setup.hpp"

namespace kestrion::app {

void setup_hook(AppContext& app)
{
    // The crash client lives for the rest of the process.
    static SetupOutcome outcome = run_setup_hook(app);
    (void)outcome;
}

} // namespace kestrion::app
