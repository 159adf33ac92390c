#pragma once

#include <atomic>
#include <cstddef>

namespace kestrion {

// Process-wide heartbeat state, created on first use: consecutive failed session checks and
// whether the periodic check still runs.
std::atomic<std::size_t>& FAILED_PINGS();
std::atomic<bool>& CONTINUE_PINGING();

// Zero the failure count, then let the periodic check run again (two separate stores).
void reset_ping_values();

} // namespace kestrion
