/*
 * Checks the stored sign-in against the web service, renews the token when it is no longer
 * accepted, and repeats this on a timer. A check reads the token file, posts to the ping endpoint
 * and maps the status to a result text, usually announced as an event too. Where a refresh is
 * allowed, the new token goes into the file, and a second check reads it from there. The heartbeat
 * turns results into a shared failure count, which decides how long failures are tolerated and
 * when checking stops.
 */
#include "account/session.hpp"

#include "account/account_host.hpp"
#include "account/auth_state.hpp"
#include "account/ping_state.hpp"
#include "account/service_http.hpp"
#include "account/token_file.hpp"
#include "support/runtime.hpp"
#include "support/settings.hpp"
#include "support/system_info.hpp"

#include <asio/steady_timer.hpp>

#include <mutex>

namespace kestrion {

namespace {

    std::string service_url(const char* path) { return url_with_path(Settings::get().text("webServiceBaseUrl"), path); }

    // The payload travels as a JSON string, even when it is the dumped user object, so listeners
    // receive text.
    void send(AccountHost& app, const std::string& payload) { app.events().emit_all(kLoginComplete, Json(payload)); }

    // Refresh tokens rotate, so two refreshes with the same token would sign the user out.
    std::mutex& refresh_mutex()
    {
        static std::mutex m;
        return m;
    }

    // Holds one pending wait at a time: setting a new expiry, or destroying the timer, cancels the
    // earlier wait, whose handler then gets an error code and does not run fn.
    class AsioHeartbeatTimer final : public HeartbeatTimer {
    public:
        explicit AsioHeartbeatTimer(asio::io_context& io)
            : m_timer(io)
        {
        }
        Clock::time_point now() override { return Clock::now(); }
        void async_wait_until(Clock::time_point due, std::function<void()> fn) override
        {
            m_timer.expires_at(due);
            m_timer.async_wait([fn = std::move(fn)](const std::error_code& ec) {
                if (!ec)
                    fn();
            });
        }

    private:
        asio::steady_timer m_timer;
    };

} // namespace

std::string ping_no_refresh(AccountHost& app, bool quiet, bool allow_retry)
{
    auto access = token_member(read_token(), "access_token");
    if (access.empty()) {
        send(app, kUnauthorized);
        return kUnauthorized;
    }
    ServiceRequest req;
    req.url = service_url("/oauth/ping");
    req.headers = { { "Authorization", "Bearer " + access }, { "User-Agent", get_system_info() } };
    auto res = send_service_request(req);
    if (!res) {
        send(app, kConnectError);
        return kConnectError;
    }
    if (res->status >= 200 && res->status <= 299) {
        auto body = parse_json(res->body);
        // Without a user the answer tells nothing about the session: treat it like no answer.
        if (body.is_discarded() || !body.is_object() || !body.contains("user") || !body["user"].is_object()) {
            send(app, kConnectError);
            return kConnectError;
        }
        send(app, dump_json(body["user"], 2));
        return kAuthorized;
    }
    if (res->status == 403) {
        send(app, kForbidden);
        return kForbidden;
    }
    // heartbeat_pass raises the count after the check, so the first three failures in a row see 0,
    // 1 and 2 and are skipped; the fourth sees 3 and becomes unauthorized.
    if (allow_retry && FAILED_PINGS().load() <= 2) {
        send(app, "skip");
        return kSkipCheck;
    }
    // The first check in ping() is quiet because a refresh may still rescue the session; windows
    // should not see a sign-out that is about to be undone.
    if (!quiet)
        send(app, kUnauthorized);
    return kUnauthorized;
}

std::optional<Json> refresh_new_token(const std::string& access, const std::string& refresh)
{
    auto& s = Settings::get();
    ServiceRequest req;
    req.url = service_url("/oauth/token") + "?"
        + form_encode({ { "grant_type", "refresh_token" }, { "refresh_token", refresh },
            { "client_id", s.text("oauthClientId") }, { "client_secret", s.text("oauthClientSecret") } });
    req.headers = { { "Authorization", "Bearer " + access }, { "User-Agent", get_system_info() } };
    auto res = send_service_request(req);
    if (!res || res->status < 200 || res->status > 299)
        return std::nullopt;
    auto body = parse_json(res->body);
    if (body.is_discarded())
        return std::nullopt;
    return body;
}

std::string ping(AccountHost& app, bool allow_retry)
{
    // Taken before the first check, so that the comparison under the lock can tell whether the
    // tokens were replaced in the meantime.
    auto token = read_token();
    auto access = token_member(token, "access_token");
    auto refresh = token_member(token, "refresh_token");
    auto first = ping_no_refresh(app, true, allow_retry);
    if (first != kUnauthorized && first != kSkipCheck)
        return first;
    {
        std::lock_guard lock(refresh_mutex());
        auto now = read_token();
        // Another check refreshed (or a sign-in stored a token) while this one waited: the
        // second check below judges what is stored now.
        bool unchanged = token_member(now, "access_token") == access && token_member(now, "refresh_token") == refresh;
        if (unchanged) {
            if (auto answer = refresh_new_token(access, refresh)) {
                (void)save_token(*answer);
            } else if (first == kSkipCheck) {
                // While failures are still tolerated the stored token is kept, so a later pass can
                // try the refresh again; otherwise a failed refresh removes it.
                return kSkipCheck;
            } else {
                remove_token();
            }
        }
    }
    // Runs after the lock is released, and its result is the final one: there is no second
    // refresh.
    return ping_no_refresh(app, false, allow_retry);
}

void log_out(AccountHost& app)
{
    remove_token();
    send(app, kUnauthorized);
}

std::shared_ptr<HeartbeatTimer> make_asio_heartbeat_timer(asio::io_context& io)
{
    return std::make_shared<AsioHeartbeatTimer>(io);
}

// m_next reads the clock through m_timer, as the parameter has been moved from by then; this
// relies on m_timer being declared first.
Interval::Interval(std::shared_ptr<HeartbeatTimer> timer, HeartbeatTimer::Clock::duration period)
    : m_timer(std::move(timer))
    , m_period(period)
    , m_next(m_timer->now())
{
}

void Interval::async_tick(std::function<void()> fn)
{
    // The schedule advances from the previous due time, not from now, so slow passes cause no
    // drift. With a 60-second period ticks are due at 0, 60 and 120; if a pass ends at 130, the
    // overdue ones fire straight away.
    auto due = m_next;
    m_next += m_period;
    m_timer->async_wait_until(due, std::move(fn));
}

void heartbeat_pass(const std::function<std::string()>& check)
{
    if (!CONTINUE_PINGING().load())
        return;
    if (check() == kAuthorized) {
        FAILED_PINGS().store(0);
        return;
    }
    // fetch_add returns the old count, so the tenth failure in a row (9 + 1) stops the checks. The
    // timer keeps ticking, and passes do nothing until CONTINUE_PINGING is true again.
    if (FAILED_PINGS().fetch_add(1) + 1 >= 10)
        CONTINUE_PINGING().store(false);
}

void session_heartbeat(std::function<std::string()> check, std::shared_ptr<Interval> interval)
{
    heartbeat_pass(check);
    // The owner holds the interval; once it lets go the loop ends at its next tick.
    std::weak_ptr<Interval> weak = interval;
    // The next pass starts from the timer's callback, so the stack does not grow with each round.
    interval->async_tick([check = std::move(check), weak]() mutable {
        if (auto iv = weak.lock())
            session_heartbeat(std::move(check), std::move(iv));
    });
}

void session_heartbeat(AccountHost& app, std::shared_ptr<Interval> interval)
{
    session_heartbeat([&app] { return ping(app, true); }, std::move(interval));
}

bool start_session_heartbeat(AccountHost& app)
{
    Runtime* runtime = app.start_runtime();
    if (!runtime)
        return false;
    auto interval = std::make_shared<Interval>(make_asio_heartbeat_timer(runtime->io()), kHeartbeatPeriod);
    // The application keeps the loop alive until it shuts down.
    app.add_exit_hook([interval] {});
    std::weak_ptr<Interval> weak = interval;
    // The task holds app by reference, so app must outlive the loop.
    runtime->spawn([&app, weak] {
        if (auto iv = weak.lock())
            session_heartbeat(app, std::move(iv));
    });
    return true;
}

} // namespace kestrion
