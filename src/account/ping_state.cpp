/*
 * Function-local statics hold both atomics, so concurrent first calls initialise each one once and
 * callers share it through the reference.
 */
#include "account/ping_state.hpp"

namespace kestrion {

std::atomic<std::size_t>& FAILED_PINGS()
{
    static std::atomic<std::size_t> value { 0 };
    return value;
}

std::atomic<bool>& CONTINUE_PINGING()
{
    static std::atomic<bool> value { true };
    return value;
}

void reset_ping_values()
{
    FAILED_PINGS().store(0, std::memory_order_seq_cst);
    CONTINUE_PINGING().store(true, std::memory_order_seq_cst);
}

} // namespace kestrion
