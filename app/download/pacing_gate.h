#pragma once
// The pace at which the pages of one book are requested. Unpaced until the site asks to slow
// down (429 or 503); then the gate stays shut for the wait the site asked for, and afterwards
// the book's workers start their requests one after another, spaced a little wider than what
// the site accepted and jittered, instead of all at once. While the site keeps answering, the
// pace creeps back up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace app::download {

class PacingGate {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    // A reserved start: when the request may go, and the state of the gate it was given under.
    struct Ticket {
        Clock::time_point start;
        std::uint64_t closings = 0;  // closings of the gate seen when reserved
        std::uint64_t pace = 0;      // the pace the request goes out at
    };

    explicit PacingGate(Clock::time_point now = Clock::now());

    // The next free start at or after `now`, reserved for the caller.
    Ticket reserve(Clock::time_point now);
    // False when the gate was shut again after the ticket was reserved: reserve anew.
    bool still_valid(const Ticket& ticket) const;

    // The site answered "slow down" to the request of `ticket`: nothing starts before now + wait,
    // and when the request went out at the present pace, the pace is slowed.
    void slowed_down(const Ticket& ticket, Duration wait, Clock::time_point now);
    // Any other answer: the site accepted the request.
    void accepted(Clock::time_point now);

    // Since when the site has answered nothing but "slow down"; nothing while it answers.
    std::optional<Clock::time_point> refusing_since() const;
    // Between two starts; zero while unpaced.
    Duration spacing() const;

  private:
    mutable std::mutex gate_lock_;  // guards every member below
    Clock::time_point open_at_;     // nothing starts before
    Clock::time_point next_start_;  // the first start not yet reserved
    Duration spacing_{};
    std::uint64_t closings_ = 0;
    std::uint64_t pace_ = 0;
    Clock::time_point pace_since_;  // when the present pace was set
    std::uint64_t accepted_at_pace_ = 0;
    Duration shut_at_pace_{};  // how long the gate has been shut since then
    std::optional<Clock::time_point> refusing_since_;
    std::uint64_t jitter_state_;
};

// Waits on the calling worker until its turn comes; false when the worker was asked to stop
// meanwhile (the wait ends at once then) or when `give_up_at()`, asked again every second of
// the wait, has come first.
bool wait_for_turn(PacingGate& gate, PacingGate::Ticket& ticket,
                   const std::function<PacingGate::Clock::time_point()>& give_up_at = {});

// The wait a "Retry-After" value asks for: delay-seconds, or an HTTP date (IMF-fixdate, RFC 850
// or asctime form, read as GMT) less `now`, a date already past giving zero. Nothing for a value
// that is neither.
std::optional<std::chrono::seconds> retry_after_wait(std::string_view value,
                                                     std::chrono::system_clock::time_point now);

}  // namespace app::download
