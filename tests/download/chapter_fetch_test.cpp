#include "app/download/chapter_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "platform/threads/workers.h"

namespace app::download {
namespace {

const Text good_page = "<!--go-->text<!--over-->";
const Text empty_body_page = "<!--go--><p></p><!--over-->";

// Answers the listed pages in turn, then the last one again.
// Every answer arrives with a success status.
struct ScriptedSite {
    std::vector<Text> answers;
    int calls = 0;
    PageAnswer operator()(const Text&) {
        const Text& answer = answers[std::min<std::size_t>(calls, answers.size() - 1)];
        ++calls;
        return {answer, 200};
    }
};

TEST(FetchChapter, RetriesFailedAndEmptyPages) {
    struct Case {
        std::vector<Text> answers;
        std::optional<Text> result;
        int calls;
    };
    const Case cases[] = {
        {{good_page}, Text("text"), 1},
        {{"", good_page}, Text("text"), 2},
        {{"", empty_body_page, good_page}, Text("text"), 3},
        {{"", "", "", good_page}, std::nullopt, 3},
        {{empty_body_page}, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        ScriptedSite site{c.answers};
        const auto result = fetch_chapter(SiteFamily::site_family_a, "u",
                                          [&site](const Text& url) { return site(url); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(site.calls, c.calls);
    }
}

TEST(FetchChapter, PausesGrowBetweenAttempts) {
    ScriptedSite site{{""}};
    const auto start = std::chrono::steady_clock::now();
    fetch_chapter(SiteFamily::site_family_b, "u", [&site](const Text& url) { return site(url); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(3 * retry_pause_ms));
}

TEST(FetchChapter, StopRequestEndsTheRetries) {
    std::atomic<int> calls{0};
    std::optional<Text> result = Text("unset");
    // The stop arrives while the first attempt is in flight, as when the program ends.
    const auto handle = platform::threads::start_worker_thread([&] {
        result = fetch_chapter(SiteFamily::site_family_a, "u", [&](const Text&) {
            ++calls;
            platform::threads::request_stop(platform::threads::current_handle());
            return PageAnswer(Text(), 200);
        });
    });
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(platform::threads::join(handle));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(calls, 1);
}

// Answers in turn as a site would, then the last one again.
struct AnsweringSite {
    std::vector<PageAnswer> answers;
    int calls = 0;
    PageAnswer operator()(const Text&) {
        const PageAnswer& answer = answers[std::min<std::size_t>(calls, answers.size() - 1)];
        ++calls;
        return answer;
    }
};

// Waits short enough for a unit test; the rules are the program's.
SlowDownLimits quick_limits() {
    SlowDownLimits limits;
    limits.longest_wait = std::chrono::milliseconds(40);
    limits.shortest_wait = std::chrono::milliseconds(1);
    limits.first_backoff = std::chrono::milliseconds(2);
    return limits;
}

std::optional<Text> fetch_a(AnsweringSite& site, PacingGate& gate,
                            const SlowDownLimits& limits = quick_limits()) {
    return fetch_with_retries(
        "u", [](const Text& page) { return clean_chapter_page(SiteFamily::site_family_a, page); },
        [&site](const Text& url) { return site(url); }, gate, limits);
}

// An error answer is no chapter, whatever its page holds: it is a failed attempt. A "slow down"
// answer is no attempt at all.
TEST(FetchWithRetries, StatusDecidesWhatAnAnswerIs) {
    const Text error_page = "<!--go-->\xB1\xA7\xC7\xB8<!--over-->";  // "抱歉" between the markers
    struct Case {
        const char* what;
        std::vector<PageAnswer> answers;
        std::optional<Text> result;
        int calls;
    };
    const Case cases[] = {
        {"404 with the chapter layout", {{error_page, 404}}, std::nullopt, 3},
        {"500, then the page", {{error_page, 500}, {good_page, 200}}, Text("text"), 2},
        {"a redirect that ends nowhere", {{good_page, 302}}, std::nullopt, 3},
        {"no answer at all", {{"", 0}}, std::nullopt, 3},
        {"206 is a success", {{good_page, 206}}, Text("text"), 1},
        {"429 four times, then the page",
         {{error_page, 429, "0"},
          {error_page, 429},
          {error_page, 503, "0"},
          {error_page, 429},
          {good_page, 200}},
         Text("text"),
         5},
        {"slow-downs between failures",
         {{"", 0}, {error_page, 503}, {"", 0}, {error_page, 429}, {good_page, 200}},
         Text("text"),
         5},
        {"slow-downs and three failures", {{"", 0}, {"", 503}, {"", 0}, {"", 0}}, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        AnsweringSite site{c.answers};
        PacingGate gate;
        EXPECT_EQ(fetch_a(site, gate), c.result) << c.what;
        EXPECT_EQ(site.calls, c.calls) << c.what;
    }
}

// A site that only ever asks to slow down: the page gives up once its waits would run past the
// budget.
TEST(FetchWithRetries, EndlessSlowDownEndsWithinTheBudget) {
    SlowDownLimits limits = quick_limits();
    // Room for more refusals than attempts while the pace halves (starts about 20, 40, 80,
    // 160 ms apart, each a quarter early or late), with time to spare on a loaded machine.
    limits.budget = std::chrono::seconds(1);
    AnsweringSite site{{{"", 429}}};
    PacingGate gate;
    EXPECT_EQ(fetch_a(site, gate, limits), std::nullopt);
    EXPECT_GT(site.calls, fetch_attempts);
    // The gate remembers that the site refuses: the next page of the book gives up without
    // asking.
    AnsweringSite next{{{"", 429}}};
    EXPECT_EQ(fetch_a(next, gate, limits), std::nullopt);
    EXPECT_EQ(next.calls, 0);
}

// Pages queued far behind at the slowest pace of a refusing site give up once the site has
// refused for the budget, instead of waiting their turn of minutes each.
TEST(FetchWithRetries, QueuedPagesGiveUpWhenTheSiteRefusesForTheBudget) {
    SlowDownLimits limits = quick_limits();
    limits.budget = std::chrono::milliseconds(300);
    PacingGate gate;
    for (int round = 0; round < 20; ++round) {
        const auto now = PacingGate::Clock::now();
        PacingGate::Ticket refused = gate.reserve(now);
        gate.slowed_down(refused, std::chrono::milliseconds(0), now);
    }
    // A hundred workers ahead, two seconds apart.
    for (int worker = 0; worker < 100; ++worker) gate.reserve(PacingGate::Clock::now());
    AnsweringSite site{{{good_page, 200}}};
    EXPECT_EQ(fetch_a(site, gate, limits), std::nullopt);
    EXPECT_EQ(site.calls, 0);
}

// A page refused while the site serves the others is refused on its own: it waits what the
// site asks of it, spends its attempts, and holds no other page back.
TEST(FetchWithRetries, PageRefusedWhileTheSiteServesOthersSpendsItsAttempts) {
    struct Case {
        const char* what;
        int refusals;  // before the page answers; -1: never
        std::optional<Text> result;
        int calls;
    };
    const Case cases[] = {
        {"always refused", -1, std::nullopt, fetch_attempts},
        {"refused twice, then the page", 2, Text("text"), 3},
    };
    for (const Case& c : cases) {
        PacingGate gate;
        int calls = 0;
        const auto result = fetch_with_retries(
            "u",
            [](const Text& page) { return clean_chapter_page(SiteFamily::site_family_a, page); },
            [&](const Text&) {
                // A hundred answers to other pages for each refusal of this one.
                for (int other = 0; other < 100; ++other) {
                    PacingGate::Ticket answered;
                    gate.accepted(answered, PacingGate::Clock::now());
                }
                ++calls;
                return c.refusals < 0 || calls <= c.refusals ? PageAnswer("", 503, "0")
                                                             : PageAnswer(good_page, 200);
            },
            gate, quick_limits());
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(gate.spacing(), PacingGate::Duration::zero()) << c.what;
        const auto now = PacingGate::Clock::now();
        EXPECT_EQ(gate.start_of(gate.reserve(now)), now) << c.what;
    }
}

// Failed connections of a page are judged by what happens to the other pages: failing alone
// while they are answered, a page spends its attempts; among faults scattered over many pages it
// is retried without attempt, a few times; failures of many requests in flight narrow the width
// once and spend nothing.
TEST(FetchWithRetries, FailedConnectionsAreJudgedByTheOtherPages) {
    struct Case {
        const char* what;
        int accepted_per_call;  // answers to other pages for each request of this one
        int others_failing;     // other pages failing with each request of this one
        int failures;           // before the page answers; -1: never
        std::optional<Text> result;
        int calls;
        bool narrowed;
    };
    const Case cases[] = {
        {"failing alone", 30, 0, -1, std::nullopt, fetch_attempts, false},
        {"failing alone twice, then the page", 30, 0, 2, Text("text"), 3, false},
        {"scattered faults, five, then the page", 30, 2, 5, Text("text"), 6, false},
        {"always failing among scattered faults", 30, 2, -1, std::nullopt,
         unattempted_failures_of_a_page + fetch_attempts, false},
        {"crowding, five, then the page", 3, 10, 5, Text("text"), 6, true},
    };
    for (const Case& c : cases) {
        PacingGate gate;
        // Forty other requests in flight, and one answered.
        std::vector<PacingGate::Ticket> others(41);
        for (PacingGate::Ticket& other : others) {
            other = gate.reserve(PacingGate::Clock::now());
            ASSERT_TRUE(gate.try_start(other, PacingGate::Clock::now()));
        }
        gate.accepted(others.back(), PacingGate::Clock::now());
        others.pop_back();
        // The others end once the width is narrowed or the page is done, so that the page
        // finds room again.
        std::atomic<bool> done{false};
        std::thread others_end([&gate, &others, &done] {
            while (!gate.width() && !done) std::this_thread::yield();
            for (PacingGate::Ticket& other : others) gate.accepted(other, PacingGate::Clock::now());
        });
        int calls = 0;
        const auto result = fetch_with_retries(
            "u",
            [](const Text& page) { return clean_chapter_page(SiteFamily::site_family_a, page); },
            [&](const Text&) {
                const auto now = PacingGate::Clock::now();
                for (int i = 0; i < c.accepted_per_call; ++i) {
                    PacingGate::Ticket other;
                    gate.accepted(other, now);
                }
                for (int i = 0; i < c.others_failing; ++i) {
                    PacingGate::Ticket other;
                    gate.connection_failed(other, static_cast<std::size_t>(1000 + i), now, false);
                }
                ++calls;
                return c.failures < 0 || calls <= c.failures ? PageAnswer("", 0)
                                                             : PageAnswer(good_page, 200);
            },
            gate, quick_limits());
        done = true;
        others_end.join();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(gate.width().has_value(), c.narrowed) << c.what;
        if (c.narrowed) {
            // Narrowed once, to half of the 41 in flight, and widened a little by the answers.
            EXPECT_GE(*gate.width(), 20) << c.what;
            EXPECT_LE(*gate.width(), 25) << c.what;
        }
    }
}

// A worker held back by a long Retry-After ends at once when it is asked to stop.
TEST(FetchWithRetries, StopRequestEndsASlowDownWait) {
    std::atomic<int> calls{0};
    std::optional<Text> result = Text("unset");
    PacingGate gate;
    const auto handle = platform::threads::start_worker_thread([&] {
        result = fetch_with_retries(
            "u", [](const Text& page) { return page; },
            [&](const Text&) {
                ++calls;
                return PageAnswer("busy", 503, "3600");
            },
            gate);
    });
    ASSERT_NE(handle, 0);
    while (calls == 0) platform::threads::wait_with_events(5);
    platform::threads::request_stop(handle);
    EXPECT_TRUE(platform::threads::join(handle));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(calls, 1);
}

TEST(SlowDownWait, RetryAfterCappedOtherwiseGrowingJitteredBackoff) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const SlowDownLimits limits;
    struct Case {
        const char* retry_after;
        int n;
        milliseconds low;
        milliseconds high;
    };
    const Case cases[] = {
        {"1", 1, seconds(1), seconds(1)},
        {"1", 7, seconds(1), seconds(1)},
        {" 30 ", 1, seconds(30), seconds(30)},
        {"3600", 1, seconds(60), seconds(60)},
        {"0", 1, milliseconds(250), milliseconds(250)},
        {"Thu, 01 Jan 2099 00:00:00 GMT", 1, seconds(60), seconds(60)},
        {"Thu, 01 Jan 1998 00:00:00 GMT", 1, milliseconds(250), milliseconds(250)},
        {"", 1, milliseconds(500), seconds(1)},
        {"", 2, seconds(1), seconds(2)},
        {"", 4, seconds(4), seconds(8)},
        {"", 30, seconds(30), seconds(60)},
        {"soon", 3, seconds(2), seconds(4)},
    };
    for (const Case& c : cases) {
        for (int draw = 0; draw < 20; ++draw) {
            const auto wait = slow_down_wait(c.retry_after, c.n, limits);
            EXPECT_GE(wait, c.low) << c.retry_after << " " << c.n;
            EXPECT_LE(wait, c.high) << c.retry_after << " " << c.n;
        }
    }
    // The back-off is drawn, not fixed: pages refused together come back apart.
    std::set<PacingGate::Duration> draws;
    for (int draw = 0; draw < 20; ++draw) draws.insert(slow_down_wait("", 3, limits));
    EXPECT_GT(draws.size(), 1u);
}

TEST(FetchBookPage, RetriesOnlyEmptyPages) {
    ScriptedSite site{{"", "page"}};
    EXPECT_EQ(fetch_book_page("u", [&site](const Text& url) { return site(url); }), "page");
    ScriptedSite dead{{""}};
    EXPECT_EQ(fetch_book_page("u", [&dead](const Text& url) { return dead(url); }), std::nullopt);
    EXPECT_EQ(dead.calls, fetch_attempts);
}

}  // namespace
}  // namespace app::download
