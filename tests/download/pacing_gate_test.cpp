#include "app/download/pacing_gate.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace app::download {
namespace {

using namespace std::chrono_literals;
using Clock = PacingGate::Clock;
using Ticket = PacingGate::Ticket;

const Clock::time_point t0{std::chrono::hours(1000)};

// A request started at its turn, or at `now` when that came already.
struct Started {
    Ticket ticket;
    Clock::time_point at;
};

Started start_next(PacingGate& gate, Clock::time_point now) {
    Started started{gate.reserve(now), now};
    started.at = std::max(now, gate.start_of(started.ticket));
    EXPECT_TRUE(gate.try_start(started.ticket, started.at));
    return started;
}

// `count` requests started and accepted one after another, evenly over [from, from + over).
void accept_answers(PacingGate& gate, int count, Clock::time_point from, Clock::duration over) {
    for (int i = 0; i < count; ++i) {
        Started s = start_next(gate, from + over * i / count);
        gate.accepted(s.ticket, s.at);
    }
}

TEST(PacingGate, UnpacedUntilTheSiteAsksToSlowDown) {
    PacingGate gate(t0);
    for (int i = 0; i < 5; ++i) {
        Ticket ticket = gate.reserve(t0 + i * 1ms);
        EXPECT_EQ(gate.start_of(ticket), t0 + i * 1ms);
        EXPECT_TRUE(gate.try_start(ticket, t0 + i * 1ms));
        gate.accepted(ticket, t0 + i * 1ms);
    }
    EXPECT_EQ(gate.spacing(), Clock::duration::zero());
    EXPECT_FALSE(gate.refusing_since());
    EXPECT_FALSE(gate.width());
    EXPECT_EQ(gate.in_flight(), 0);
}

TEST(PacingGate, SlowDownShutsTheGateForTheWait) {
    PacingGate gate(t0);
    Started refused = start_next(gate, t0);
    Ticket waiting = gate.reserve(t0 + 10ms);
    gate.slowed_down(refused.ticket, 2s, t0 + 50ms);
    EXPECT_EQ(gate.refusing_since(), t0 + 50ms);
    EXPECT_GE(gate.start_of(waiting), t0 + 2050ms);
    EXPECT_FALSE(gate.try_start(waiting, t0 + 2s));
    const Ticket next = gate.reserve(t0 + 60ms);
    EXPECT_GE(gate.start_of(next), t0 + 2050ms);
    // A shorter wait asked later does not open the gate earlier.
    Started other = start_next(gate, t0);
    gate.slowed_down(other.ticket, 1s, t0 + 100ms);
    EXPECT_GE(gate.start_of(waiting), t0 + 2050ms);
    const Clock::time_point turn = gate.start_of(waiting);
    ASSERT_TRUE(gate.try_start(waiting, turn));
    gate.accepted(waiting, turn);
    EXPECT_FALSE(gate.refusing_since());
}

// The requests queued behind a shut gate go one after another when it opens, at jittered
// intervals, not all at the same moment, a little slower than the site accepted them.
TEST(PacingGate, StartsAfterTheWaitAreSpreadAndJittered) {
    PacingGate gate(t0);
    accept_answers(gate, 100, t0, 1s);  // 100 a second accepted
    Started refused = start_next(gate, t0 + 1s);
    gate.slowed_down(refused.ticket, 1s, t0 + 1s);
    const Clock::duration spacing = gate.spacing();
    EXPECT_GE(spacing, 10ms);  // 96 a second
    EXPECT_LE(spacing, 11ms);
    std::vector<Clock::time_point> starts;
    for (int worker = 0; worker < 300; ++worker) {
        starts.push_back(gate.start_of(gate.reserve(t0 + 1s)));
    }
    EXPECT_GE(starts.front(), t0 + 2s);
    EXPECT_LE(starts.front(), t0 + 2s + spacing / 2);
    std::set<Clock::duration> gaps;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const Clock::duration gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, spacing / 2 - 1us);
        EXPECT_LE(gap, spacing * 3 / 2 + 1us);
        gaps.insert(gap);
    }
    EXPECT_GT(gaps.size(), 100u);
    const Clock::duration whole = starts.back() - starts.front();
    EXPECT_GT(whole, spacing * 298);
    EXPECT_LT(whole, spacing * 300);
}

// Refusals of requests that went out before the pace was slowed do not slow it again: one
// slowing per round of refusals.
TEST(PacingGate, SlowsOncePerRoundOfRefusals) {
    PacingGate gate(t0);
    std::vector<Ticket> in_flight;
    for (int i = 0; i < 50; ++i) in_flight.push_back(start_next(gate, t0).ticket);
    for (int i = 0; i < 20; ++i) gate.accepted(in_flight[i], t0 + 200ms);
    gate.slowed_down(in_flight[20], 1s, t0 + 200ms);
    const Clock::duration first = gate.spacing();
    EXPECT_GT(first, Clock::duration::zero());
    for (std::size_t i = 21; i < in_flight.size(); ++i) {
        gate.slowed_down(in_flight[i], 1s, t0 + 210ms);
    }
    EXPECT_EQ(gate.spacing(), first);
    EXPECT_EQ(gate.in_flight(), 0);
    // A request sent at the slowed pace and refused again slows it further.
    Started paced = start_next(gate, t0 + 1300ms);
    gate.slowed_down(paced.ticket, 1s, paced.at);
    EXPECT_GT(gate.spacing(), first);
}

// After a refusal the pace is just below what the site accepted in the last second, whatever
// the pace before; answers of the refused round that arrive after the refusal tell it better.
TEST(PacingGate, PaceAfterARefusalFollowsTheAnswersOfTheLastSecond) {
    PacingGate gate(t0);
    std::vector<Ticket> round;
    for (int i = 0; i < 60; ++i) round.push_back(start_next(gate, t0).ticket);
    for (int i = 0; i < 5; ++i) gate.accepted(round[i], t0 + 50ms);
    gate.slowed_down(round[59], 1s, t0 + 50ms);
    EXPECT_EQ(gate.spacing(), 400ms);  // 5 answers: 2.5 a second
    for (int i = 5; i < 50; ++i) gate.accepted(round[i], t0 + 55ms);
    gate.slowed_down(round[58], 1s, t0 + 56ms);
    EXPECT_GE(gate.spacing(), 21ms);  // 50 answers: 47 a second
    EXPECT_LE(gate.spacing(), 22ms);
    // The next round, at 47 a second, is refused after 10 answers in the last second.
    Clock::time_point now = t0 + 2s;
    for (int i = 0; i < 10; ++i) {
        Started s = start_next(gate, now);
        gate.accepted(s.ticket, s.at);
        now = s.at;
    }
    Started refused = start_next(gate, now);
    gate.slowed_down(refused.ticket, 1s, refused.at);
    EXPECT_GE(gate.spacing(), 142ms);  // 7 a second
    EXPECT_LE(gate.spacing(), 143ms);
}

// A refusal that comes a moment after the gate reopened, while the site accepts the requests
// sent at the new pace, does not measure the pace on the answers of a second mostly spent
// waiting: the pace holds (before, each such refusal slowed it further, down to a crawl).
TEST(PacingGate, RefusalJustAfterReopeningKeepsAPaceTheSiteAccepts) {
    PacingGate gate(t0);
    std::vector<Ticket> round;
    for (int i = 0; i < 60; ++i) round.push_back(start_next(gate, t0).ticket);
    for (int i = 0; i < 50; ++i) gate.accepted(round[i], t0 + 50ms);
    gate.slowed_down(round[59], 1s, t0 + 50ms);
    const Clock::duration slowed = gate.spacing();
    ASSERT_GT(slowed, Clock::duration::zero());
    Clock::time_point now = t0 + 1050ms;  // the gate reopens
    for (int i = 0; i < 4; ++i) {
        Started s = start_next(gate, now);
        gate.accepted(s.ticket, s.at);
        now = s.at;
    }
    Started refused = start_next(gate, now);
    gate.slowed_down(refused.ticket, 1s, refused.at + 10ms);
    EXPECT_EQ(gate.spacing(), slowed);
}

// Nothing accepted since the last slowing: the pace halves each round, up to a bound.
TEST(PacingGate, RefusingSiteSlowsThePaceToItsBound) {
    PacingGate gate(t0);
    Clock::duration last{};
    Clock::time_point now = t0;
    for (int round = 0; round < 20; ++round) {
        Started s = start_next(gate, now);
        gate.slowed_down(s.ticket, 1s, s.at);
        EXPECT_GE(gate.spacing(), last);
        last = gate.spacing();
        now = s.at + 1s;
    }
    EXPECT_EQ(last, 2s);
    EXPECT_EQ(gate.refusing_since(), t0);
}

// Workers of a book against a site that answers every request after 50 ms; each worker asks
// for its next page 300 ms after an answer.
struct Crawl {
    struct Worker {
        Ticket ticket;
        bool queued = true;
        Clock::time_point answer_at = Clock::time_point::max();  // max: not in flight
        Clock::time_point next_at;
        Clock::time_point first_start = Clock::time_point::max();
    };
    PacingGate& gate;
    std::vector<Worker> workers;

    Crawl(PacingGate& gate, int count, Clock::time_point now) : gate(gate), workers(count) {
        for (Worker& w : workers) w.ticket = gate.reserve(now);
    }

    void run(Clock::time_point from, Clock::time_point until) {
        for (Clock::time_point now = from; now < until; now += 2ms) {
            for (Worker& w : workers) {
                const bool in_flight = w.answer_at != Clock::time_point::max();
                if (!w.queued && !in_flight && now >= w.next_at) {
                    w.ticket = gate.reserve(now);
                    w.queued = true;
                }
                if (w.queued && gate.try_start(w.ticket, now)) {
                    w.queued = false;
                    w.answer_at = now + 50ms;
                    w.first_start = std::min(w.first_start, now);
                } else if (w.answer_at <= now) {
                    gate.accepted(w.ticket, now);
                    w.answer_at = Clock::time_point::max();
                    w.next_at = now + 300ms;
                }
            }
        }
    }
};

// After a burst of refusals has slowed the pace to its bound, the requests already queued at
// that pace (300 workers two seconds apart: ten minutes) come back within seconds of the site
// answering again.
TEST(PacingGate, QueuedStartsComeBackWithinSecondsAfterABurstOfRefusals) {
    PacingGate gate(t0);
    Clock::time_point now = t0;
    for (int round = 0; round < 20; ++round) {
        Started s = start_next(gate, now);
        gate.slowed_down(s.ticket, 1s, s.at);
        now = s.at + 1s;
    }
    ASSERT_EQ(gate.spacing(), 2s);
    Crawl crawl(gate, 300, now);
    EXPECT_GT(gate.start_of(crawl.workers.back().ticket), now + 500s);
    crawl.run(now, now + 10s);
    for (const Crawl::Worker& w : crawl.workers) EXPECT_LT(w.first_start, now + 8s);
    EXPECT_EQ(gate.spacing(), Clock::duration::zero());
    EXPECT_FALSE(gate.refusing_since());
}

// A site that keeps accepting at the pace that followed its refusal: the pace holds below the
// rate that drew the refusal for a while, then is tried faster again until unpaced.
TEST(PacingGate, PaceStaysBelowTheRefusedRateForAWhileThenRecovers) {
    PacingGate gate(t0);
    accept_answers(gate, 10, t0, 1s);  // 10 a second
    Started refused = start_next(gate, t0 + 1s);
    gate.slowed_down(refused.ticket, 1s, t0 + 1s);
    const Clock::duration slowed = gate.spacing();
    EXPECT_GT(slowed, 100ms);
    Clock::time_point now = t0 + 2s;
    while (now < t0 + 60s) {
        Started s = start_next(gate, now);
        gate.accepted(s.ticket, s.at);
        now = s.at;
        EXPECT_EQ(gate.spacing(), slowed);
    }
    while (gate.spacing() > Clock::duration::zero() && now < t0 + 70s) {
        Started s = start_next(gate, now);
        gate.accepted(s.ticket, s.at);
        now = s.at;
    }
    EXPECT_EQ(gate.spacing(), Clock::duration::zero());
}

constexpr std::size_t page_a = 1;

// Failures that come with many requests in flight, a good share of the answers, narrow the
// width to about half of those in flight, once per round; answers widen it again, one per
// width's worth. The first few, before the share shows, are no crowding yet.
TEST(PacingGate, FailuresThatComeWithTheNumberInFlightNarrowTheWidth) {
    PacingGate gate(t0);
    std::vector<Ticket> tickets;
    for (int i = 0; i < 100; ++i) tickets.push_back(start_next(gate, t0).ticket);
    for (int i = 0; i < 10; ++i) gate.accepted(tickets[i], t0 + 50ms);
    for (int i = 10; i < 13; ++i) {
        EXPECT_NE(gate.connection_failed(tickets[i], i, t0 + 60ms, true), Trouble::crowding);
    }
    EXPECT_FALSE(gate.width());
    EXPECT_EQ(gate.connection_failed(tickets[13], 13, t0 + 60ms, true), Trouble::crowding);
    EXPECT_TRUE(tickets[13].narrowed);
    EXPECT_EQ(gate.width(), 43);  // half of the 87 in flight
    for (int i = 14; i < 40; ++i) {
        EXPECT_EQ(gate.connection_failed(tickets[i], i, t0 + 60ms, true), Trouble::crowding);
        EXPECT_FALSE(tickets[i].narrowed);
    }
    EXPECT_EQ(gate.width(), 43);
    // 60 still in flight: nothing more starts until 18 more have ended.
    Ticket waiting = gate.reserve(t0 + 70ms);
    EXPECT_FALSE(gate.try_start(waiting, t0 + 70ms));
    for (int i = 40; i < 58; ++i) gate.accepted(tickets[i], t0 + 80ms);
    EXPECT_TRUE(gate.try_start(waiting, t0 + 80ms));
    // At the narrowed width a failure is crowding still, and narrows again only when the page
    // may narrow.
    Started again = start_next(gate, t0 + 90ms);
    EXPECT_EQ(gate.connection_failed(again.ticket, page_a, t0 + 90ms, false), Trouble::crowding);
    EXPECT_EQ(gate.width(), 43);
    for (int i = 58; i < 100; ++i) gate.accepted(tickets[i], t0 + 100ms);
    gate.accepted(waiting, t0 + 100ms);
    EXPECT_EQ(gate.width(), 44);
    for (int i = 0; i < 1000; ++i) {
        Started s = start_next(gate, t0 + 200ms + i * 1ms);
        gate.accepted(s.ticket, s.at);
    }
    EXPECT_GE(gate.width(), 60);
}

// Once crowding has set the width, a failure or a busy 503 just beyond it, few among many
// answers, eases the width back a little rather than by half: the book stays near the host's
// limit while it probes it.
TEST(PacingGate, TroubleJustBeyondAWidthSetByCrowdingEasesItBackALittle) {
    for (const bool busy : {false, true}) {
        PacingGate gate(t0);
        std::vector<Ticket> tickets;
        for (int i = 0; i < 40; ++i) tickets.push_back(start_next(gate, t0).ticket);
        for (int i = 0; i < 4; ++i) gate.accepted(tickets[i], t0 + 10ms);
        for (int i = 4; i < 40; ++i) gate.connection_failed(tickets[i], i, t0 + 20ms, true);
        ASSERT_EQ(gate.width(), 16);  // half of the 33 in flight when crowding showed
        accept_answers(gate, 100, t0 + 2s, 1s);
        const int widened = *gate.width();
        EXPECT_GT(widened, 16);
        std::vector<Ticket> full;
        for (int i = 0; i < widened; ++i) full.push_back(start_next(gate, t0 + 3s).ticket);
        const Trouble trouble =
            busy ? gate.refused(full[0], PacingGate::Refusal::busy, 1s, page_a, t0 + 3s, true)
                 : gate.connection_failed(full[0], page_a, t0 + 3s, true);
        EXPECT_EQ(trouble, Trouble::crowding) << busy;
        EXPECT_EQ(gate.width(), static_cast<int>(widened * 0.85)) << busy;
        EXPECT_EQ(gate.spacing(), Clock::duration::zero()) << busy;
    }
}

// Faults scattered among successes (one request in ten, of ever other pages) narrow nothing and
// slow nothing: each is the failed page's alone.
TEST(PacingGate, ScatteredFailuresChangeNeitherWidthNorPace) {
    PacingGate gate(t0);
    std::vector<Started> in_flight;
    for (int i = 0; i < 100; ++i) in_flight.push_back(start_next(gate, t0));
    Clock::time_point now = t0;
    for (int i = 0; i < 3000; ++i) {
        now += 1ms;
        Started& s = in_flight[static_cast<std::size_t>(i) % in_flight.size()];
        if (i % 10 == 0) {
            const Trouble t =
                gate.connection_failed(s.ticket, static_cast<std::size_t>(i), now, true);
            EXPECT_TRUE(t == Trouble::own || t == Trouble::scattered) << i;
        } else {
            gate.accepted(s.ticket, now);
        }
        s = start_next(gate, now);
    }
    EXPECT_FALSE(gate.width());
    EXPECT_EQ(gate.spacing(), Clock::duration::zero());
    EXPECT_FALSE(gate.site_trouble_since(t0));
}

// A failure is the page's own when nothing of the book was accepted yet (a dead server fails
// the book at once) and when only that page fails while the site is quiet (the last page of a
// book); at the narrowest width it is no crowding any more.
TEST(PacingGate, FailuresOfOnePageAloneAreItsOwn) {
    {
        PacingGate gate(t0);
        Started s = start_next(gate, t0);
        EXPECT_EQ(gate.connection_failed(s.ticket, page_a, t0 + 10ms, true), Trouble::own);
        EXPECT_FALSE(gate.width());
    }
    {
        // Every page of a site that served the list and nothing since fails on its own.
        PacingGate gate(t0);
        accept_answers(gate, 1, t0, 1ms);
        for (int i = 0; i < 10; ++i) {
            Started s = start_next(gate, t0 + 2s);
            EXPECT_EQ(gate.connection_failed(s.ticket, static_cast<std::size_t>(i), s.at, true),
                      Trouble::own);
        }
    }
    {
        PacingGate gate(t0);
        accept_answers(gate, 10, t0, 100ms);
        for (int i = 0; i < 3; ++i) {
            Started s = start_next(gate, t0 + 5s + i * 1s);
            EXPECT_EQ(gate.connection_failed(s.ticket, page_a, s.at, true), Trouble::own);
        }
        EXPECT_EQ(gate.start_of(gate.reserve(t0 + 8s)), t0 + 8s);
    }
    {
        PacingGate gate(t0);
        std::vector<Ticket> tickets;
        for (int i = 0; i < 8; ++i) tickets.push_back(start_next(gate, t0).ticket);
        gate.accepted(tickets[0], t0 + 10ms);
        gate.accepted(tickets[1], t0 + 10ms);
        for (int i = 2; i < 8; ++i) gate.connection_failed(tickets[i], i, t0 + 20ms, true);
        EXPECT_EQ(gate.width(), 2);
        Started s = start_next(gate, t0 + 300ms);
        EXPECT_EQ(gate.connection_failed(s.ticket, page_a, t0 + 310ms, true), Trouble::scattered);
        EXPECT_EQ(gate.width(), 2);
        EXPECT_EQ(gate.in_flight(), 0);
    }
}

// A site that accepts nothing while several pages fail is down: the gate stays shut and opens
// for probes, later the longer the silence; the book waits for the site; the first answer opens
// the gate at once, at full width.
TEST(PacingGate, SilentSiteIsProbedAndItsFirstAnswerOpensTheGateAtFullWidth) {
    PacingGate gate(t0);
    std::vector<Ticket> tickets;
    for (int i = 0; i < 40; ++i) tickets.push_back(start_next(gate, t0).ticket);
    for (int i = 0; i < 10; ++i) gate.accepted(tickets[i], t0 + 10ms);
    // The outage begins: the failures first look like crowding, which narrows the width.
    for (int i = 10; i < 40; ++i) gate.connection_failed(tickets[i], i, t0 + 20ms, true);
    ASSERT_TRUE(gate.width());
    Clock::duration last_wait{};
    Clock::time_point now = t0 + 1100ms;
    for (int round = 0; round < 8; ++round) {
        Started a = start_next(gate, now);
        Started b = start_next(gate, now);
        EXPECT_EQ(gate.connection_failed(a.ticket, 1, a.at, true), Trouble::silent);
        EXPECT_EQ(gate.connection_failed(b.ticket, 2, b.at, true), Trouble::silent);
        const Clock::duration wait = gate.start_of(gate.reserve(b.at)) - b.at;
        EXPECT_GE(wait, last_wait);
        EXPECT_LE(wait, 4s + 1ms);
        last_wait = wait;
        now = b.at + wait;
    }
    EXPECT_GT(last_wait, 250ms);
    EXPECT_TRUE(gate.waiting_for_site(now));
    EXPECT_TRUE(gate.site_trouble_since(now - 5s));
    // Back: an answer to a probe opens the gate for the queue at once, at full width.
    Started probe = start_next(gate, now);
    Ticket queued = gate.reserve(probe.at);
    Started second = start_next(gate, probe.at);
    gate.connection_failed(second.ticket, 2, probe.at + 1ms, true);
    EXPECT_GT(gate.start_of(queued), probe.at + 10ms);
    gate.accepted(probe.ticket, probe.at + 10ms);
    EXPECT_LE(gate.start_of(queued), probe.at + 10ms);
    EXPECT_FALSE(gate.width());
    EXPECT_FALSE(gate.waiting_for_site(probe.at + 10ms));
    EXPECT_EQ(gate.spacing(), Clock::duration::zero());
}

// What a refusal means depends on the answers around it.
TEST(PacingGate, RefusalsAreJudgedByTheAnswersAroundThem) {
    using Refusal = PacingGate::Refusal;
    struct Case {
        const char* name;
        int accepted;  // in the 100 ms before, of 300 in flight
        int refused;   // one after the other, each of another page
        Refusal refusal;
        Trouble last;   // what the last refusal is
        bool paced;     // the pace was slowed
        bool narrowed;  // the width was narrowed
    };
    const Case cases[] = {
        {"one page refused among answers", 200, 1, Refusal::asked, Trouble::own, false, false},
        {"one page's notice among answers", 200, 1, Refusal::soft, Trouble::own, false, false},
        {"two refused among answers", 200, 2, Refusal::busy, Trouble::own, false, false},
        {"a run of 429s", 50, 30, Refusal::asked, Trouble::refusing, true, false},
        {"a run of notices", 50, 30, Refusal::soft, Trouble::refusing, true, false},
        {"a run of busy 503s while answered", 50, 30, Refusal::busy, Trouble::crowding, false,
         true},
        {"refusals of a site that answered nothing", 0, 1, Refusal::asked, Trouble::refusing, true,
         false},
        {"a notice instead of the list", 0, 1, Refusal::soft, Trouble::own, false, false},
        {"notices on every page after the list", 1, 30, Refusal::soft, Trouble::own, false, false},
    };
    for (const Case& c : cases) {
        PacingGate gate(t0);
        std::vector<Ticket> tickets;
        for (int i = 0; i < 300; ++i) tickets.push_back(start_next(gate, t0).ticket);
        for (int i = 0; i < c.accepted; ++i) gate.accepted(tickets[i], t0 + 1ms * i / 2);
        Trouble last = Trouble::own;
        for (int i = 0; i < c.refused; ++i) {
            Ticket& t = tickets[static_cast<std::size_t>(c.accepted + i)];
            last = gate.refused(t, c.refusal, 1s, static_cast<std::size_t>(1000 + i),
                                t0 + 101ms + i * 1ms, true);
        }
        EXPECT_EQ(last, c.last) << c.name;
        EXPECT_EQ(gate.spacing() > Clock::duration::zero(), c.paced) << c.name;
        EXPECT_EQ(gate.width().has_value(), c.narrowed) << c.name;
        // A page refused alone holds no other page back.
        const Clock::time_point after = t0 + 101ms + c.refused * 1ms;
        EXPECT_EQ(gate.start_of(gate.reserve(after)) > after, c.paced) << c.name;
        EXPECT_EQ(gate.site_trouble_since(t0), c.last != Trouble::own) << c.name;
    }
}

// Busy 503s at the narrowest width are the site's refusals: the book slows down.
TEST(PacingGate, BusyRefusalsAtTheNarrowestWidthSlowThePace) {
    PacingGate gate(t0);
    std::vector<Ticket> tickets;
    for (int i = 0; i < 8; ++i) tickets.push_back(start_next(gate, t0).ticket);
    gate.accepted(tickets[0], t0 + 10ms);
    gate.accepted(tickets[1], t0 + 10ms);
    for (int i = 2; i < 8; ++i) gate.connection_failed(tickets[i], i, t0 + 20ms, true);
    ASSERT_EQ(gate.width(), 2);
    Clock::time_point now = t0 + 30ms;
    Trouble last = Trouble::own;
    for (int i = 0; i < 4; ++i) {
        Started s = start_next(gate, now);
        last = gate.refused(s.ticket, PacingGate::Refusal::busy, 1s, static_cast<std::size_t>(i),
                            now, true);
        now += 1ms;
    }
    EXPECT_EQ(last, Trouble::refusing);
    EXPECT_GT(gate.spacing(), Clock::duration::zero());
}

// The book waits for the site once it has refused everything for a while, until an answer.
TEST(PacingGate, WaitingForTheSiteWhileItRefusesEverything) {
    PacingGate gate(t0);
    accept_answers(gate, 5, t0, 100ms);
    Started refused = start_next(gate, t0 + 200ms);
    gate.slowed_down(refused.ticket, 1s, t0 + 200ms);
    EXPECT_FALSE(gate.waiting_for_site(t0 + 1200ms));
    EXPECT_TRUE(gate.waiting_for_site(t0 + 2200ms));
    Started answered = start_next(gate, t0 + 2200ms);
    gate.accepted(answered.ticket, answered.at);
    EXPECT_FALSE(gate.waiting_for_site(answered.at + 5s));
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
