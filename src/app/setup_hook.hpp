#pragma once

#include "command/context.hpp"

namespace kestrion::app {

// Runs once on the main thread after the window exists and before the GUI loop starts.
void setup_hook(AppContext& app);

} // namespace kestrion::app
