#include "app/download/pacing_gate.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace app::download {
namespace {

using namespace std::chrono_literals;
using Clock = PacingGate::Clock;

const Clock::time_point t0{std::chrono::hours(1000)};

TEST(PacingGate, UnpacedUntilTheSiteAsksToSlowDown) {
    PacingGate gate(t0);
    for (int i = 0; i < 5; ++i) {
        const PacingGate::Ticket ticket = gate.reserve(t0 + i * 1ms);
        EXPECT_EQ(ticket.start, t0 + i * 1ms);
        gate.accepted(t0 + i * 1ms);
    }
    EXPECT_EQ(gate.spacing(), Clock::duration::zero());
    EXPECT_FALSE(gate.refusing_since());
}

TEST(PacingGate, SlowDownShutsTheGateForTheWaitAndVoidsEarlierStarts) {
    PacingGate gate(t0);
    const PacingGate::Ticket refused = gate.reserve(t0);
    const PacingGate::Ticket waiting = gate.reserve(t0 + 10ms);
    gate.slowed_down(refused, 2s, t0 + 50ms);
    EXPECT_FALSE(gate.still_valid(waiting));
    EXPECT_EQ(gate.refusing_since(), t0 + 50ms);
    const PacingGate::Ticket next = gate.reserve(t0 + 60ms);
    EXPECT_EQ(next.start, t0 + 2050ms);
    EXPECT_TRUE(gate.still_valid(next));
    // A shorter wait asked later does not open the gate earlier.
    gate.slowed_down(waiting, 1s, t0 + 100ms);
    EXPECT_TRUE(gate.still_valid(next));
    gate.accepted(t0 + 2100ms);
    EXPECT_FALSE(gate.refusing_since());
}

// The workers queued behind a shut gate go one after another when it opens, at jittered
// intervals, not all at the same moment.
TEST(PacingGate, StartsAfterTheWaitAreSpreadAndJittered) {
    PacingGate gate(t0);
    for (int i = 0; i < 100; ++i) gate.accepted(t0 + i * 10ms);  // 100 a second accepted
    gate.slowed_down(gate.reserve(t0 + 1s), 1s, t0 + 1s);
    const Clock::duration spacing = gate.spacing();
    EXPECT_GE(spacing, 11ms);  // a little slower than what the site accepted
    EXPECT_LE(spacing, 13ms);
    std::vector<Clock::time_point> starts;
    for (int worker = 0; worker < 300; ++worker) starts.push_back(gate.reserve(t0 + 1s).start);
    EXPECT_EQ(starts.front(), t0 + 2s);
    std::set<Clock::duration> gaps;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const Clock::duration gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, spacing / 2 - 1us);
        EXPECT_LE(gap, spacing * 3 / 2 + 1us);
        gaps.insert(gap);
    }
    EXPECT_GT(gaps.size(), 100u);
    const Clock::duration whole = starts.back() - starts.front();
    EXPECT_GT(whole, spacing * 299 * 8 / 10);
    EXPECT_LT(whole, spacing * 299 * 12 / 10);
}

// Refusals of requests that went out before the pace was slowed do not slow it again: one
// slowing per round of refusals.
TEST(PacingGate, SlowsOncePerRoundOfRefusals) {
    PacingGate gate(t0);
    std::vector<PacingGate::Ticket> in_flight;
    for (int i = 0; i < 50; ++i) in_flight.push_back(gate.reserve(t0));
    for (int i = 0; i < 20; ++i) gate.accepted(t0 + 200ms);
    gate.slowed_down(in_flight[0], 1s, t0 + 200ms);
    const Clock::duration first = gate.spacing();
    EXPECT_GT(first, Clock::duration::zero());
    for (std::size_t i = 1; i < in_flight.size(); ++i)
        gate.slowed_down(in_flight[i], 1s, t0 + 210ms);
    EXPECT_EQ(gate.spacing(), first);
    // A request sent at the slowed pace and refused again slows it further.
    const PacingGate::Ticket paced = gate.reserve(t0 + 1300ms);
    gate.slowed_down(paced, 1s, t0 + 1300ms);
    EXPECT_GT(gate.spacing(), first);
}

// The pace follows what the site accepted while the gate stood open: a book of a few workers
// whose gate stood shut most of the time is not taken for a site that accepts little.
TEST(PacingGate, TimeTheGateStoodShutDoesNotCount) {
    PacingGate gate(t0);
    for (int i = 0; i < 10; ++i) gate.accepted(t0 + i * 10ms);
    gate.slowed_down(gate.reserve(t0 + 100ms), 1s, t0 + 100ms);
    const Clock::duration first = gate.spacing();
    EXPECT_GE(first, 11ms);
    EXPECT_LE(first, 12ms);
    Clock::time_point now = t0 + 1100ms;
    PacingGate::Ticket last;
    for (int i = 0; i < 10; ++i) {
        last = gate.reserve(now);
        now = last.start;
        gate.accepted(now);
    }
    gate.slowed_down(last, 1s, now);
    EXPECT_LT(gate.spacing(), 20ms);
    EXPECT_GE(gate.spacing(), first);
}

// Nothing accepted since the last slowing: the pace halves each round, up to a bound.
TEST(PacingGate, RefusingSiteSlowsThePaceToItsBound) {
    PacingGate gate(t0);
    Clock::duration last{};
    Clock::time_point now = t0;
    for (int round = 0; round < 20; ++round) {
        gate.slowed_down(gate.reserve(now), 1s, now);
        EXPECT_GE(gate.spacing(), last);
        last = gate.spacing();
        now += 1s;
    }
    EXPECT_EQ(last, 2s);
    EXPECT_EQ(gate.refusing_since(), t0);
}

// While the site keeps accepting, the pace creeps back up until the gate is unpaced again.
TEST(PacingGate, AcceptedRequestsSpeedThePaceBackUp) {
    PacingGate gate(t0);
    for (int i = 0; i < 10; ++i) gate.accepted(t0 + i * 100ms);  // 10 a second
    gate.slowed_down(gate.reserve(t0 + 1s), 1s, t0 + 1s);
    Clock::duration spacing = gate.spacing();
    Clock::time_point now = t0 + 2s;
    int accepted = 0;
    while (gate.spacing() > Clock::duration::zero() && accepted < 100000) {
        const PacingGate::Ticket ticket = gate.reserve(now);
        now = ticket.start;
        gate.accepted(now);
        EXPECT_LE(gate.spacing(), spacing);
        spacing = gate.spacing();
        ++accepted;
    }
    EXPECT_EQ(gate.spacing(), Clock::duration::zero());
    // From 10 a second to unpaced (1000 a second) within two minutes of answers.
    EXPECT_LT(now - t0, 120s);
}

TEST(RetryAfterWait, SecondsOrHttpDate) {
    // Sun, 06 Nov 1994 08:49:37 GMT
    const std::chrono::system_clock::time_point date{std::chrono::seconds(784111777)};
    struct Case {
        const char* value;
        std::chrono::system_clock::time_point now;
        std::optional<std::chrono::seconds> wait;
    };
    const Case cases[] = {
        {"1", date, 1s},
        {" 120 ", date, 120s},
        {"0", date, 0s},
        {"99999999999", date, 86400s},
        {"Sun, 06 Nov 1994 08:49:37 GMT", date - 30s, 30s},
        {"Sunday, 06-Nov-94 08:49:37 GMT", date - 30s, 30s},
        {"Sun Nov  6 08:49:37 1994", date - 30s, 30s},
        {"sun, 06 nov 1994 08:49:37 gmt", date - 1h, 3600s},
        {"Sun, 06 Nov 1994 08:49:37 GMT", date + 1h, 0s},
        {"Wed, 29 Feb 2040 00:00:00 GMT",
         std::chrono::system_clock::time_point{std::chrono::seconds(2214086400 - 5)}, 5s},
        {"", date, std::nullopt},
        {"soon", date, std::nullopt},
        {"-5", date, std::nullopt},
        {"1.5", date, std::nullopt},
        {"Sun, 06 Foo 1994 08:49:37 GMT", date, std::nullopt},
        {"Sun, 06 Nov 1994 25:49:37 GMT", date, std::nullopt},
        {"Sun, 06 Nov 1994", date, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(retry_after_wait(c.value, c.now), c.wait) << c.value;
}

}  // namespace
}  // namespace app::download
