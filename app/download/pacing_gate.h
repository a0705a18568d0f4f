#pragma once
// The pace and the width at which the pages of one book are requested, and what kind of trouble
// each answer that was not accepted is (answer_history.h).
//
// Pace: unpaced until the site asks to slow down in a run (429, 503 or pages that are no
// chapter). Then the gate stays shut for the wait the site asked for, and afterwards the book's
// requests start one after another, a little slower than the rate the site accepted in the last
// second. Each waiting request holds a place in one queue, and the time of every place follows
// the pace of the moment: when the pace recovers, the requests already waiting go sooner too.
// Once the site answers again the pace doubles every quarter second, up to just below the rate
// that last drew a refusal (with no such rate, or after a while without refusals, until
// unpaced).
//
// Width: unlimited until failures come with the number in flight (crowding): then about half the
// requests that were in flight may be in flight at once, and every width's worth of answers
// widens it by one.
//
// Outage: while the site accepts nothing at all the gate stays shut and opens now and then for a
// probe, the longer the site has been silent the later; its first answer opens the gate at full
// width.
//
// A refusal or failure of one page while the others pass, or a fault scattered among successes,
// changes neither pace nor width.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/download/answer_history.h"

namespace app::download {

class PacingGate {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    // A place in the queue, and once started the state of the gate it went out under.
    struct Ticket {
        std::uint64_t place = 0;
        std::uint64_t pace = 0;        // slowings of the pace before the start
        std::uint64_t narrowings = 0;  // narrowings of the width before the start
        bool in_flight = false;        // holds a place in the width
        bool narrowed = false;         // its failure narrowed the width
    };

    // How a site refused a request.
    enum class Refusal {
        asked,  // 429, or 503 with a Retry-After
        busy,   // 503 without Retry-After, as a crowded front server answers
        soft,   // a 2xx page that is no chapter (a rate notice, an anti-bot check, ...)
    };

    explicit PacingGate(Clock::time_point now = Clock::now());

    // The next place in the queue.
    Ticket reserve(Clock::time_point now);
    // When the place's turn comes at the present pace.
    Clock::time_point start_of(const Ticket& ticket) const;
    // Starts the request when its turn has come and the width has room.
    bool try_start(Ticket& ticket, Clock::time_point now);
    // Waits until the width may have room, at most `longest`.
    void wait_for_room(Duration longest);

    // The outcomes of a started request; each gives its place in the width back. `page` tells
    // one page's outcomes from another's.
    // The site refused the request: judged against the book's recent answers, and the gate
    // reacts to the kind of trouble. Refusals in a run shut the gate for `wait` and slow the
    // pace; a run of busy answers while others are answered narrows the width instead.
    Trouble refused(Ticket& ticket, Refusal refusal, Duration wait, std::size_t page,
                    Clock::time_point now, bool may_narrow);
    // No answer at all, or a gateway error: judged the same way. Crowding narrows the width when
    // `may_narrow` and the request went out at the present width.
    Trouble connection_failed(Ticket& ticket, std::size_t page, Clock::time_point now,
                              bool may_narrow);
    // Any other answer: the site accepted the request.
    void accepted(Ticket& ticket, Clock::time_point now);
    // The site asked the book to slow down: nothing starts before now + wait, and when the
    // request went out at the present pace, the pace is slowed.
    void slowed_down(Ticket& ticket, Duration wait, Clock::time_point now);
    // The request ended without telling anything about the site (the worker was stopped).
    void abandoned(Ticket& ticket);

    // Whether trouble of the whole site (refusals in a run, crowding, an outage) was met at or
    // after `since`: a page refused or failed just before it did not fail on its own.
    bool site_trouble_since(Clock::time_point since) const;
    // Since when the site has accepted nothing; nothing while it answers.
    std::optional<Clock::time_point> refusing_since() const;
    // Whether the book has been waiting a while for a site that refuses or accepts nothing.
    bool waiting_for_site(Clock::time_point now) const;
    // Between two starts; zero while unpaced.
    Duration spacing() const;
    // Requests allowed in flight at once; nothing while unlimited.
    std::optional<int> width() const;
    int in_flight() const;

  private:
    Clock::time_point place_start(double place) const;
    void move_anchor(Clock::time_point now);
    void set_rate(double per_second, Clock::time_point now);
    // Answers a second the site accepted lately; nothing while too briefly measured.
    std::optional<double> accepted_rate(Clock::time_point now);
    void know_better(std::optional<double> accepted, Clock::time_point now);
    void release(Ticket& ticket);
    void slow_down(Ticket& ticket, Duration wait, Clock::time_point now);
    bool narrow(Ticket& ticket, int in_flight_then, bool may_narrow, Clock::time_point now);
    void wait_for_silent_site(Clock::time_point now);
    RequestFacts facts() const;

    mutable std::mutex gate_lock_;  // guards every member below
    std::condition_variable room_;  // the width has room again
    Clock::time_point open_at_;     // nothing starts before
    Clock::time_point reopened_at_ = Clock::time_point::min();  // last opened after being shut
    // Place anchor_place_ starts at anchor_time_; the places after it follow at the spacing.
    Clock::time_point anchor_time_;
    double anchor_place_ = 0;
    std::uint64_t next_place_ = 0;
    Duration spacing_{};
    std::uint64_t pace_ = 0;
    double rate_before_slowing_ = 0;  // requests a second before the last slowing; 0: unpaced
    std::optional<double> ceiling_;   // answers a second accepted when the site last refused
    Clock::time_point last_slowing_;
    AnswerHistory history_;
    std::optional<Clock::time_point> refusing_since_;  // nothing accepted since
    std::optional<Clock::time_point> site_trouble_at_;
    bool shut_for_silence_ = false;  // the gate waits for a silent site, not for its asking
    double width_;
    int in_flight_ = 0;
    std::uint64_t narrowings_ = 0;
    std::uint64_t jitter_seed_;
};

// Waits on the calling worker until its turn comes and starts the request; false when the
// worker was asked to stop meanwhile (the wait ends at once then) or when `give_up_at()`, asked
// again at least every 100 ms of the wait, has come first.
bool wait_for_turn(PacingGate& gate, PacingGate::Ticket& ticket,
                   const std::function<PacingGate::Clock::time_point()>& give_up_at = {});

// The wait a "Retry-After" value asks for: delay-seconds, or an HTTP date (IMF-fixdate, RFC 850
// or asctime form, read as GMT) less `now`, a date already past giving zero. Nothing for a value
// that is neither.
std::optional<std::chrono::seconds> retry_after_wait(std::string_view value,
                                                     std::chrono::system_clock::time_point now);

}  // namespace app::download
