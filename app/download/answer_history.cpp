#include "app/download/answer_history.h"

#include <algorithm>
#include <set>

namespace app::download {

namespace {

using Clock = AnswerHistory::Clock;
using Outcome = AnswerHistory::Outcome;

constexpr auto window = std::chrono::seconds(1);
// A book of 301 workers gets a few thousand answers a second at most; beyond this many the
// oldest are forgotten early, which only shortens the window.
constexpr std::size_t max_entries = 8192;
// The site answers while it accepted something this lately.
constexpr auto answering_window = std::chrono::seconds(1);
// A 503 of a crowded front server comes while the host answers others in the same moment.
constexpr auto same_moment = std::chrono::milliseconds(250);
// Failures are crowding from this many in a second on, when they are at least a quarter of the
// outcomes: random faults of a few per cent never come near that share.
constexpr int fewest_crowded_failures = 4;
constexpr int accepted_per_crowded_failure = 3;
// Refusals come in a run from this many pages refused in a second on, when they are a fifth of
// the answers or the last few answers were refusals of several pages: one page refused again
// and again, or 503s scattered among thousands of answers, are no run.
constexpr int fewest_refusals_in_a_run = 3;
constexpr int accepted_per_refusal_in_a_run = 4;
// Pages failing beside this one that make its failure one of many scattered faults.
constexpr int other_failing_pages_when_scattered = 2;

}  // namespace

void AnswerHistory::forget_before(Clock::time_point now) {
    while (!entries_.empty() &&
           (now - entries_.front().at >= window || entries_.size() > max_entries)) {
        entries_.pop_front();
    }
}

void AnswerHistory::record(Outcome outcome, std::size_t page, Clock::time_point now) {
    forget_before(now);
    entries_.push_back({now, outcome, page});
    if (outcome == Outcome::accepted) {
        last_accepted_ = std::max(last_accepted_.value_or(now), now);
        accepted_ = std::min(accepted_ + 1, 2);
        failed_since_accepted_.clear();
    } else if (outcome == Outcome::failed && failed_since_accepted_.size() < 2 &&
               std::find(failed_since_accepted_.begin(), failed_since_accepted_.end(), page) ==
                   failed_since_accepted_.end()) {
        failed_since_accepted_.push_back(page);
    }
}

bool AnswerHistory::other_page_failed_since_accepted(std::size_t page) const {
    return std::any_of(failed_since_accepted_.begin(), failed_since_accepted_.end(),
                       [&](std::size_t p) { return p != page; });
}

int AnswerHistory::count(Outcome outcome, Clock::time_point now) {
    forget_before(now);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const Entry& e) { return e.outcome == outcome; }));
}

int AnswerHistory::count_since(Outcome outcome, Clock::time_point since, Clock::time_point now) {
    forget_before(now);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.outcome == outcome && e.at >= since;
    }));
}

int AnswerHistory::other_pages(Outcome outcome, std::size_t page, Clock::time_point now) {
    forget_before(now);
    std::set<std::size_t> pages;
    for (const Entry& e : entries_) {
        if (e.outcome == outcome && e.page != page) pages.insert(e.page);
    }
    return static_cast<int>(pages.size());
}

bool AnswerHistory::refusals_in_a_row(int n) const {
    if (n <= 0 || entries_.size() < static_cast<std::size_t>(n)) return false;
    std::set<std::size_t> pages;
    for (auto it = entries_.rbegin(); it != entries_.rbegin() + n; ++it) {
        if (it->outcome != Outcome::refused) return false;
        pages.insert(it->page);
    }
    return pages.size() > 1;
}

Trouble judge_failure(AnswerHistory& history, std::size_t page, const RequestFacts& facts,
                      Clock::time_point now) {
    const std::optional<Clock::time_point> last = history.last_accepted();
    // Nothing accepted yet (the book's list is being read): a dead server fails the book. Nor
    // can a site that served the list and not one page since be waited for: its pages fail
    // each on its own (every chapter over the size bound) and the book ends in seconds.
    if (!last || !history.served_beyond_the_first()) return Trouble::own;
    if (now - *last > answering_window) {
        // One page failing alone at the end of a book is its own trouble, not an outage.
        return history.other_page_failed_since_accepted(page) ? Trouble::silent : Trouble::own;
    }
    const int failing_others = history.other_pages(Outcome::failed, page, now);
    const int failed = history.count(Outcome::failed, now);
    const int accepted = history.count(Outcome::accepted, now);
    const bool crowded =
        failed >= fewest_crowded_failures && failed * accepted_per_crowded_failure >= accepted;
    if ((crowded || facts.width_narrowed) && facts.width_above_narrowest) return Trouble::crowding;
    if (failing_others >= other_failing_pages_when_scattered) return Trouble::scattered;
    return Trouble::own;
}

Trouble judge_refusal(AnswerHistory& history, std::size_t page, const RequestFacts& facts,
                      Clock::time_point now) {
    const std::optional<Clock::time_point> last = history.last_accepted();
    // Nothing accepted yet (the book's list is being read): a site that asks to slow down is
    // waited for, a page that is not the list is a failed attempt.
    if (!last) return facts.no_chapter ? Trouble::own : Trouble::refusing;
    // Pages that are no chapter on a site that has served no page since the list (a book behind
    // a login wall, an anti-bot check on every page) are no "too fast": waiting would not help.
    if (facts.no_chapter && !history.served_beyond_the_first()) return Trouble::own;
    const int refused = history.count(Outcome::refused, now);
    const int accepted = history.count(Outcome::accepted, now);
    const int refused_pages = history.other_pages(Outcome::refused, page, now) + 1;
    const bool run = refused_pages >= fewest_refusals_in_a_run &&
                     (refused * accepted_per_refusal_in_a_run >= accepted ||
                      history.refusals_in_a_row(fewest_refusals_in_a_run));
    // A crowded front server's 503 just above the width crowding set before.
    if (facts.busy_without_wait && facts.width_narrowed && facts.width_above_narrowest) {
        return Trouble::crowding;
    }
    if (!run) {
        // Refused while nothing else is answered and other pages are refused too: the site.
        return now - *last > answering_window && refused_pages > 1 ? Trouble::refusing
                                                                   : Trouble::own;
    }
    if (facts.busy_without_wait && facts.width_above_narrowest && now - *last <= same_moment) {
        return Trouble::crowding;
    }
    return Trouble::refusing;
}

}  // namespace app::download
