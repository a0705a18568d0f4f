#pragma once
// The pace and the width at which the pages of one book are requested.
//
// Pace: unpaced until the site asks to slow down (429 or 503). Then the gate stays shut for the
// wait the site asked for, and afterwards the book's requests start one after another, a little
// slower than the rate the site accepted in the last second. Each waiting request holds a place
// in one queue, and the time of every place follows the pace of the moment: when the pace
// recovers, the requests already waiting go sooner too. Once the site answers again the pace
// doubles every quarter second, up to just below the rate that last drew a refusal (with no such
// rate, or after a while without refusals, until unpaced).
//
// Width: unlimited until connections fail (reset or refused, no answer) while the site answers
// other requests: then about half the requests that were in flight may be in flight at once, and
// every width's worth of answers widens it by one.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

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
    };

    // What a failed connection was.
    enum class Failure {
        attempt,   // a failed attempt of the page
        crowding,  // too many requests in flight: no attempt
        narrowed,  // the same, and the width was narrowed for it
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

    // The outcomes of a started request; each gives its place in the width back.
    // The site asked to slow down: nothing starts before now + wait, and when the request went
    // out at the present pace, the pace is slowed.
    void slowed_down(Ticket& ticket, Duration wait, Clock::time_point now);
    // Any other answer: the site accepted the request.
    void accepted(Ticket& ticket, Clock::time_point now);
    // No answer at all. Crowding when the site answered others lately and the request went out
    // at a width above the narrowest; the width is narrowed when `may_narrow` and the request
    // went out at the present width.
    Failure connection_failed(Ticket& ticket, Clock::time_point now, bool may_narrow);
    // The request ended without telling anything about the site (the worker was stopped).
    void abandoned(Ticket& ticket);

    // Since when the site has answered nothing but "slow down"; nothing while it answers.
    std::optional<Clock::time_point> refusing_since() const;
    // Whether the book has been waiting a while for a site that only refuses.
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
    int accepted_lately(Clock::time_point now);
    void know_better(int accepted, Clock::time_point now);
    void release(Ticket& ticket);

    mutable std::mutex gate_lock_;  // guards every member below
    std::condition_variable room_;  // the width has room again
    Clock::time_point open_at_;     // nothing starts before
    // Place anchor_place_ starts at anchor_time_; the places after it follow at the spacing.
    Clock::time_point anchor_time_;
    double anchor_place_ = 0;
    std::uint64_t next_place_ = 0;
    Duration spacing_{};
    std::uint64_t pace_ = 0;
    double rate_before_slowing_ = 0;  // requests a second before the last slowing; 0: unpaced
    std::optional<double> ceiling_;   // answers a second accepted when the site last refused
    Clock::time_point last_slowing_;
    std::deque<Clock::time_point> accepted_at_;  // answers of the last second
    std::optional<Clock::time_point> last_accepted_;
    std::optional<Clock::time_point> refusing_since_;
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
