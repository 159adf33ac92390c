#include "account/ping_state.hpp"
#include "account/session.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace kestrion;
using namespace std::chrono_literals;
using Clock = HeartbeatTimer::Clock;

namespace {

// Virtual time: waits fire only when the test moves the clock.
class FakeTimer final : public HeartbeatTimer {
public:
    Clock::time_point now() override { return m_now; }
    void async_wait_until(Clock::time_point due, std::function<void()> fn) override
    {
        m_waits.emplace(due, std::move(fn));
    }
    // Runs every wait that is due, in due order, including those the runs add.
    void run()
    {
        while (!m_waits.empty() && m_waits.begin()->first <= m_now) {
            auto fn = std::move(m_waits.begin()->second);
            m_waits.erase(m_waits.begin());
            fn();
        }
    }
    void advance(Clock::duration d)
    {
        m_now += d;
        run();
    }
    void spend(Clock::duration d) { m_now += d; } // time passing inside a check
    Clock::time_point start() const { return m_start; }

private:
    Clock::time_point m_start { std::chrono::hours(1000) };
    Clock::time_point m_now { m_start };
    std::multimap<Clock::time_point, std::function<void()>> m_waits;
};

class Heartbeat : public ::testing::Test {
protected:
    void SetUp() override { reset_ping_values(); }
    void TearDown() override { reset_ping_values(); }

    // Starts the loop; each check records the virtual time and answers the next status.
    void start()
    {
        interval = std::make_shared<Interval>(timer, kHeartbeatPeriod);
        session_heartbeat(
            [this] {
                checks.push_back(timer->now() - timer->start());
                auto status = statuses.empty() ? std::string(kUnauthorized) : statuses.front();
                if (!statuses.empty())
                    statuses.pop_front();
                if (checks.size() <= slow_checks)
                    timer->spend(check_takes);
                return status;
            },
            interval);
        timer->run();
    }

    std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>();
    std::shared_ptr<Interval> interval;
    std::vector<Clock::duration> checks;
    std::deque<std::string> statuses;
    Clock::duration check_takes = 0s;
    std::size_t slow_checks = 0;
};

} // namespace

TEST_F(Heartbeat, FirstTwoChecksBackToBackThenEveryMinute)
{
    statuses.assign(10, kAuthorized);
    start();
    EXPECT_EQ(checks, (std::vector<Clock::duration> { 0s, 0s }));
    timer->advance(59s);
    EXPECT_EQ(checks.size(), 2u);
    timer->advance(1s);
    timer->advance(60s);
    EXPECT_EQ(checks, (std::vector<Clock::duration> { 0s, 0s, 60s, 120s }));
}

TEST_F(Heartbeat, MissedTicksComeOneAfterAnotherOnTheAbsoluteSchedule)
{
    statuses.assign(30, kAuthorized);
    check_takes = 150s; // the first three checks overrun the period
    slow_checks = 3;
    start();
    // Ticks stay due at whole minutes from the start; those that fell due during a check
    // each start one check as soon as the previous one ended, never overlapping.
    EXPECT_EQ(checks, (std::vector<Clock::duration> { 0s, 150s, 300s, 450s, 450s, 450s, 450s, 450s, 450s }));
    timer->advance(29s);
    EXPECT_EQ(checks.size(), 9u);
    timer->advance(1s);
    timer->advance(60s);
    EXPECT_EQ(checks.size(), 11u);
    EXPECT_EQ(checks[9], 480s);
    EXPECT_EQ(checks[10], 540s);
}

TEST_F(Heartbeat, TenFailuresInARowPauseAndAResetResumes)
{
    statuses.assign(9, kConnectError);
    statuses.push_back(kAuthorized); // a success at the tenth check sets the count back
    statuses.insert(statuses.end(),
        { kSkipCheck, kForbidden, kUnauthorized, kConnectError, kSkipCheck, kUnauthorized, kUnauthorized, kUnauthorized,
            kUnauthorized });
    start();
    while (checks.size() < 9)
        timer->advance(60s);
    EXPECT_EQ(FAILED_PINGS().load(), 9u);
    EXPECT_TRUE(CONTINUE_PINGING().load());
    timer->advance(60s);
    EXPECT_EQ(FAILED_PINGS().load(), 0u);
    while (checks.size() < 19)
        timer->advance(60s);
    EXPECT_EQ(FAILED_PINGS().load(), 9u);
    EXPECT_TRUE(CONTINUE_PINGING().load());
    timer->advance(60s); // the tenth failure in a row
    EXPECT_EQ(FAILED_PINGS().load(), 10u);
    EXPECT_FALSE(CONTINUE_PINGING().load());

    auto paused_at = checks.size();
    timer->advance(600s);
    EXPECT_EQ(checks.size(), paused_at) << "paused: ticks only";

    reset_ping_values();
    timer->advance(60s);
    EXPECT_EQ(checks.size(), paused_at + 1);
    EXPECT_EQ(FAILED_PINGS().load(), 1u);
}

TEST_F(Heartbeat, StopsWhenTheOwnerLetsGo)
{
    start();
    interval.reset();
    timer->advance(600s);
    EXPECT_EQ(checks.size(), 2u) << "the two checks before the first wait";
}
