#pragma once
// What the site did with the book's requests in the last second, and what kind of trouble an
// answer that was not accepted is in the light of it:
// - the site accepts nothing at all while several pages fail: the site is down (silent);
// - failures that come with many requests in flight, a good share of the answers: crowding;
// - "slow down" answers that come in a run, or a good share of the answers: the site refuses;
// - failures of several pages now and then among successes: scattered faults;
// - anything else that fails while the others pass: the page's own trouble.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace app::download {

class AnswerHistory {
  public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome {
        accepted,  // an answer from the site itself
        failed,    // no answer (connection refused, reset, cut, timed out) or a gateway error
        refused,   // 429, 503 or a 2xx page that is no chapter
    };

    // `page` tells one page's outcomes from another's (a hash of its address).
    void record(Outcome outcome, std::size_t page, Clock::time_point now);

    // Outcomes of the last second.
    int count(Outcome outcome, Clock::time_point now);
    // Outcomes of the last second from `since` on.
    int count_since(Outcome outcome, Clock::time_point since, Clock::time_point now);
    // Pages other than `page` with that outcome in the last second.
    int other_pages(Outcome outcome, std::size_t page, Clock::time_point now);
    // Whether a page other than `page` failed since the last accepted answer.
    bool other_page_failed_since_accepted(std::size_t page) const;
    // Whether the last `n` outcomes were refusals, of more than one page.
    bool refusals_in_a_row(int n) const;
    std::optional<Clock::time_point> last_accepted() const { return last_accepted_; }
    // Whether the site accepted more than one request (more than the book's list) so far.
    bool served_beyond_the_first() const { return accepted_ > 1; }

  private:
    struct Entry {
        Clock::time_point at;
        Outcome outcome;
        std::size_t page;
    };
    void forget_before(Clock::time_point now);

    std::deque<Entry> entries_;  // the last second's, at most max_entries
    std::optional<Clock::time_point> last_accepted_;
    int accepted_ = 0;  // counted up to 2
    // The first two pages that failed since then: all the question above needs.
    std::vector<std::size_t> failed_since_accepted_;
};

// What kind of trouble a request that was not accepted met.
enum class Trouble {
    own,        // the page's own: a failed attempt of the page
    scattered,  // a stray fault among successes: the page is retried after a pause
    crowding,   // too many requests in flight: fewer go out at once, the page is retried
    refusing,   // the site asks the book to slow down
    silent,     // the site accepts nothing: the book waits for it
};

// The facts about the book's requests that the judgement needs besides the history, in which
// the outcome being judged is recorded already.
struct RequestFacts {
    bool width_above_narrowest = true;  // the request went out at a width that may narrow
    bool width_narrowed = false;        // crowding narrowed the width before and it holds
    bool busy_without_wait = false;     // a 503 without Retry-After (a crowded front server)
    bool no_chapter = false;            // a 2xx page that is not the page asked for
};

Trouble judge_failure(AnswerHistory& history, std::size_t page, const RequestFacts& facts,
                      AnswerHistory::Clock::time_point now);
Trouble judge_refusal(AnswerHistory& history, std::size_t page, const RequestFacts& facts,
                      AnswerHistory::Clock::time_point now);

}  // namespace app::download
