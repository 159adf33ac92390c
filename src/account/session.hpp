#pragma once

#include "support/json.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace asio {
class io_context;
}

namespace kestrion {

class AccountHost;

inline constexpr const char* kAuthorized = "qzp_authorized";
inline constexpr const char* kUnauthorized = "qzp_unauthorized";
inline constexpr const char* kConnectError = "qzp_connect_error";
inline constexpr const char* kForbidden = "qzp_forbidden";
inline constexpr const char* kSkipCheck = "qzp_skip_check";
inline constexpr const char* kLoginComplete = "login_complete";

// One POST to the ping endpoint with the stored access token; sends its login_complete event.
std::string ping_no_refresh(AccountHost& app, bool quiet, bool allow_retry);
// The refresh answer as the service sent it, or nothing.
std::optional<Json> refresh_new_token(const std::string& access, const std::string& refresh);
// The session check: ping, at most one refresh, ping again.
std::string ping(AccountHost& app, bool allow_retry);
// Deletes the token and tells every window that nobody is signed in.
void log_out(AccountHost& app);

// A source of time with waits, so tests can drive the heartbeat's schedule.
class HeartbeatTimer {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~HeartbeatTimer() = default;
    virtual Clock::time_point now() = 0;
    // Calls `fn` once `due` has come (soon, when it already has).
    virtual void async_wait_until(Clock::time_point due, std::function<void()> fn) = 0;
};

// A timer on an asio io_context.
std::shared_ptr<HeartbeatTimer> make_asio_heartbeat_timer(asio::io_context& io);

// Ticks on an absolute schedule from its creation: the first at once, then every period;
// ticks that fell due while the owner was busy come one after another.
class Interval {
public:
    Interval(std::shared_ptr<HeartbeatTimer> timer, HeartbeatTimer::Clock::duration period);
    void async_tick(std::function<void()> fn);

private:
    std::shared_ptr<HeartbeatTimer> m_timer;
    HeartbeatTimer::Clock::duration m_period;
    HeartbeatTimer::Clock::time_point m_next;
};

inline constexpr std::chrono::seconds kHeartbeatPeriod { 60 };

// One pass of the heartbeat: a check while CONTINUE_PINGING holds, and the failure count.
void heartbeat_pass(const std::function<std::string()>& check);
// Runs for ever: a pass, then the next tick of the interval, then a pass, and so on.
void session_heartbeat(std::function<std::string()> check, std::shared_ptr<Interval> interval);
void session_heartbeat(AccountHost& app, std::shared_ptr<Interval> interval);
// Starts the heartbeat on the application's start runtime with the 60-second interval.
// Returns false when there is no start runtime.
bool start_session_heartbeat(AccountHost& app);

} // namespace kestrion
