#include "app/download/pacing_gate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/threads/workers.h"

namespace app::download {

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;

namespace threads = platform::threads;

// Faster than this the gate stops pacing; slower than this it never gets, however often the
// site refuses (the site's own waits still hold everything back).
constexpr auto shortest_spacing = std::chrono::milliseconds(1);
constexpr auto longest_spacing = std::chrono::seconds(2);
// The first pace after nothing was accepted at all.
constexpr auto first_blind_spacing = std::chrono::milliseconds(20);
// After a refusal the pace is the answers accepted in the last second less a few to spare: a
// second then holds at most one start more than the pace (each place starts at most a quarter
// of a spacing early or late), so a site that counts its answers in windows of a second refuses
// nothing more, while the book loses only those few. Fewer answers than this tell nothing, and
// the pace halves instead.
constexpr auto rate_window = std::chrono::seconds(1);
constexpr double spare_answers = 3;
constexpr double spare_share = 0.015;
constexpr int fewest_answers_to_measure = 2;
// The answers of the last second tell the rate the site accepts only for the part of it the
// gate was open: right after a reopening they are counted over the time since, and a gate open
// for less than this tells nothing yet unless nothing at all was accepted. Counted over the
// whole second instead, every refusal soon after a wait measured the wait, and the pace
// ratcheted down with each one.
constexpr auto shortest_measure = std::chrono::milliseconds(250);
// While the site answers, the rate doubles this often, up to the pace that followed the last
// refusal; a rate that drew a refusal is tried again only after this long without refusals.
constexpr auto doubling_time = std::chrono::milliseconds(250);
constexpr auto ceiling_kept = std::chrono::seconds(60);
// While the site accepts nothing the gate opens for a probe after a quarter of the time it has
// been silent, within these bounds: a site back after half a minute is found within seconds.
constexpr auto shortest_probe_wait = std::chrono::milliseconds(250);
constexpr auto longest_probe_wait = std::chrono::seconds(4);
// The width after connections failed: this share of the requests in flight, never less than the
// narrowest; a width this wide is unlimited again.
constexpr double narrowing_share = 0.5;
// Failures just above a width that crowding set before probe a ceiling already known: the
// width eases back only this far, so that it stays near the host's limit.
constexpr double easing_share = 0.85;
// Failures are still a good share of the answers: the host is crowded anew.
constexpr int accepted_per_failure_when_crowded = 3;
constexpr double narrowest_width = 2;
constexpr double unlimited_width = 1024;
// The book waits for the site once it has accepted nothing for this long.
constexpr auto waiting_after = std::chrono::seconds(2);
// A waiting worker looks up at least this often whether its turn moved or it should give up,
// and at least this often whether the width has room.
constexpr auto longest_wait_step = std::chrono::milliseconds(100);
constexpr auto longest_room_wait = std::chrono::milliseconds(20);
// Each place starts up to this share of a spacing early or late: the starts are not in step.
constexpr double jitter_share = 0.25;

// The pace, in requests a second, that follows `accepted` answers in the last second.
double pace_below(double accepted) {
    return std::max(accepted / 2, accepted - std::max(spare_answers, accepted * spare_share));
}

double seconds_of(PacingGate::Duration d) {
    return duration<double>(d).count();
}

PacingGate::Duration from_seconds(double s) {
    return duration_cast<PacingGate::Duration>(duration<double>(s));
}

// A number in [-jitter_share, jitter_share] fixed for each place.
double jitter(std::uint64_t place, std::uint64_t seed) {
    std::uint64_t z = place + seed + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) * 0x1.0p-53 * 2 - 1) * jitter_share;
}

}  // namespace

PacingGate::PacingGate(Clock::time_point now)
    : open_at_(now),
      anchor_time_(now),
      last_slowing_(now),
      width_(std::numeric_limits<double>::infinity()),
      jitter_seed_(static_cast<std::uint64_t>(now.time_since_epoch().count())) {}

PacingGate::Clock::time_point PacingGate::place_start(double place) const {
    Clock::time_point at = anchor_time_;
    if (spacing_ > Duration::zero() && place > anchor_place_) {
        at += from_seconds(seconds_of(spacing_) * (place - anchor_place_));
    }
    return std::max(at, open_at_);
}

// Re-anchors the queue at `now` so that a change of the spacing moves only what lies ahead. A
// queue that ran dry keeps no credit: the next place starts now, not in the past.
void PacingGate::move_anchor(Clock::time_point now) {
    if (now < anchor_time_) return;  // shut until the anchor: the places wait for it anyway
    const double due = spacing_ > Duration::zero()
                           ? anchor_place_ + seconds_of(now - anchor_time_) / seconds_of(spacing_)
                           : static_cast<double>(next_place_);
    anchor_place_ = std::min(due, static_cast<double>(next_place_));
    anchor_time_ = now;
}

void PacingGate::set_rate(double per_second, Clock::time_point now) {
    move_anchor(now);
    const Duration spacing = from_seconds(1.0 / per_second);
    if (spacing < shortest_spacing) {
        spacing_ = Duration::zero();
        return;
    }
    spacing_ = std::min<Duration>(spacing, longest_spacing);
}

std::optional<double> PacingGate::accepted_rate(Clock::time_point now) {
    Clock::time_point from = now - rate_window;
    if (reopened_at_ <= now) from = std::max(from, reopened_at_);
    const int accepted = history_.count_since(AnswerHistory::Outcome::accepted, from, now);
    if (accepted == 0) return 0.0;
    if (now - from < shortest_measure) return std::nullopt;
    if (accepted < fewest_answers_to_measure) return 0.0;
    return accepted / seconds_of(now - from);
}

void PacingGate::release(Ticket& ticket) {
    if (!ticket.in_flight) return;
    ticket.in_flight = false;
    --in_flight_;
    room_.notify_one();
}

// The answers and refusals of the round just slowed still come in, in no set order: what the
// site accepted is known better with each of them, but the pace never gets faster than it was
// before the slowing.
void PacingGate::know_better(std::optional<double> accepted, Clock::time_point now) {
    if (!accepted || *accepted <= 0 || spacing_ == Duration::zero()) return;
    ceiling_ = std::max(ceiling_.value_or(0), *accepted);
    double better = pace_below(*accepted);
    if (rate_before_slowing_ > 0) better = std::min(better, rate_before_slowing_);
    if (better > 1.0 / seconds_of(spacing_)) set_rate(better, now);
}

PacingGate::Ticket PacingGate::reserve(Clock::time_point now) {
    std::lock_guard lock(gate_lock_);
    move_anchor(now);
    Ticket ticket;
    ticket.place = next_place_++;
    return ticket;
}

PacingGate::Clock::time_point PacingGate::start_of(const Ticket& ticket) const {
    std::lock_guard lock(gate_lock_);
    return place_start(static_cast<double>(ticket.place) + jitter(ticket.place, jitter_seed_));
}

bool PacingGate::try_start(Ticket& ticket, Clock::time_point now) {
    std::lock_guard lock(gate_lock_);
    if (ticket.in_flight) return true;
    const double place = static_cast<double>(ticket.place) + jitter(ticket.place, jitter_seed_);
    if (place_start(place) > now || in_flight_ >= width_) return false;
    ++in_flight_;
    ticket.in_flight = true;
    ticket.pace = pace_;
    ticket.narrowings = narrowings_;
    return true;
}

void PacingGate::wait_for_room(Duration longest) {
    std::unique_lock lock(gate_lock_);
    room_.wait_for(lock, longest, [this] { return in_flight_ < width_; });
}

void PacingGate::slowed_down(Ticket& ticket, Duration wait, Clock::time_point now) {
    std::lock_guard lock(gate_lock_);
    release(ticket);
    if (!refusing_since_) refusing_since_ = now;
    slow_down(ticket, wait, now);
}

RequestFacts PacingGate::facts() const {
    RequestFacts facts;
    facts.width_above_narrowest = width_ > narrowest_width;
    facts.width_narrowed = width_ < unlimited_width;
    return facts;
}

// Narrows the width to about half the requests in flight (less when only probing a ceiling that
// crowding set before) when the request went out at the present width: one narrowing per round.
bool PacingGate::narrow(Ticket& ticket, int in_flight_then, bool may_narrow,
                        Clock::time_point now) {
    if (!may_narrow || ticket.narrowings < narrowings_ || width_ <= narrowest_width) return false;
    const int troubled = history_.count(AnswerHistory::Outcome::failed, now) +
                         history_.count(AnswerHistory::Outcome::refused, now);
    const bool probing_known_ceiling =
        width_ < unlimited_width && troubled * accepted_per_failure_when_crowded <
                                        history_.count(AnswerHistory::Outcome::accepted, now);
    const double share = probing_known_ceiling ? easing_share : narrowing_share;
    width_ = std::min(width_, std::max(narrowest_width, std::floor(in_flight_then * share)));
    ++narrowings_;
    ticket.narrowed = true;
    return true;
}

// Shuts the gate for the next probe of a site that accepts nothing.
void PacingGate::wait_for_silent_site(Clock::time_point now) {
    const Duration silent = now - refusing_since_.value_or(now);
    const Duration wait = std::clamp<Duration>(silent / 4, shortest_probe_wait, longest_probe_wait);
    if (now + wait > open_at_) {
        move_anchor(now);
        open_at_ = now + wait;
        reopened_at_ = open_at_;
        anchor_time_ = open_at_;
        shut_for_silence_ = true;
    }
}

Trouble PacingGate::refused(Ticket& ticket, Refusal refusal, Duration wait, std::size_t page,
                            Clock::time_point now, bool may_narrow) {
    std::lock_guard lock(gate_lock_);
    const int in_flight_then = in_flight_;
    release(ticket);
    if (!refusing_since_) refusing_since_ = now;
    history_.record(AnswerHistory::Outcome::refused, page, now);
    RequestFacts facts = this->facts();
    facts.busy_without_wait = refusal == Refusal::busy;
    facts.no_chapter = refusal == Refusal::soft;
    const Trouble trouble = judge_refusal(history_, page, facts, now);
    if (trouble == Trouble::own) return trouble;
    site_trouble_at_ = now;
    if (trouble == Trouble::crowding) {
        narrow(ticket, in_flight_then, may_narrow, now);
        return trouble;
    }
    slow_down(ticket, wait, now);
    return trouble;
}

Trouble PacingGate::connection_failed(Ticket& ticket, std::size_t page, Clock::time_point now,
                                      bool may_narrow) {
    std::lock_guard lock(gate_lock_);
    const int in_flight_then = in_flight_;
    release(ticket);
    if (!refusing_since_) refusing_since_ = now;
    history_.record(AnswerHistory::Outcome::failed, page, now);
    const Trouble trouble = judge_failure(history_, page, facts(), now);
    if (trouble == Trouble::own || trouble == Trouble::scattered) return trouble;
    site_trouble_at_ = now;
    if (trouble == Trouble::silent) {
        wait_for_silent_site(now);
    } else {
        narrow(ticket, in_flight_then, may_narrow, now);
    }
    return trouble;
}

void PacingGate::accepted(Ticket& ticket, Clock::time_point now) {
    std::lock_guard lock(gate_lock_);
    release(ticket);
    const std::optional<Clock::time_point> silent_since =
        shut_for_silence_ ? refusing_since_ : std::nullopt;
    refusing_since_.reset();
    history_.record(AnswerHistory::Outcome::accepted, 0, now);
    if (silent_since) {
        // Back after an outage: at full width at once, and the probe's wait is over.
        shut_for_silence_ = false;
        width_ = std::numeric_limits<double>::infinity();
        if (open_at_ > now) {
            open_at_ = now;
            anchor_time_ = std::min(anchor_time_, now);
        }
    }
    if (width_ < unlimited_width) {
        width_ += 1.0 / width_;
    } else {
        width_ = std::numeric_limits<double>::infinity();
    }
    if (ticket.pace + 1 == pace_) know_better(accepted_rate(now), now);
    // Only answers to requests sent at the present pace say that this pace is accepted.
    if (spacing_ == Duration::zero() || ticket.pace != pace_) return;
    if (ceiling_ && now - last_slowing_ >= ceiling_kept) ceiling_.reset();
    const double rate = 1.0 / seconds_of(spacing_);
    const double target =
        ceiling_ ? pace_below(*ceiling_) : std::numeric_limits<double>::infinity();
    if (rate >= target) return;
    // One answer at rate r multiplies the rate by 2^(1 / (r * doubling_time)): it doubles every
    // doubling_time, by at most twice per answer while answers are rare.
    const double growth = std::min(2.0, std::exp2(1.0 / (rate * seconds_of(doubling_time))));
    set_rate(std::min(rate * growth, target), now);
}

void PacingGate::slow_down(Ticket& ticket, Duration wait, Clock::time_point now) {
    shut_for_silence_ = false;
    const std::optional<double> accepted = accepted_rate(now);
    const double rate = spacing_ > Duration::zero() ? 1.0 / seconds_of(spacing_) : 0;
    if (ticket.pace == pace_) {
        ++pace_;
        last_slowing_ = now;
        rate_before_slowing_ = rate;
        double slower;
        if (!accepted && rate > 0) {
            slower = rate;  // reopened a moment ago: the pace is not yet measured
        } else if (accepted && *accepted > 0) {
            ceiling_ = *accepted;
            slower = pace_below(*accepted);
            if (rate > 0) slower = std::min(slower, rate);
        } else {
            slower = rate > 0 ? rate / 2 : 1.0 / seconds_of(first_blind_spacing);
        }
        set_rate(slower, now);
    } else if (ticket.pace + 1 == pace_) {
        know_better(accepted, now);
    }
    const Clock::time_point until = now + std::max(wait, Duration::zero());
    if (until > open_at_) {
        // The queue forms again behind the reopening, each place keeping its turn.
        move_anchor(now);
        open_at_ = until;
        reopened_at_ = until;
        anchor_time_ = until;
    }
}

void PacingGate::abandoned(Ticket& ticket) {
    std::lock_guard lock(gate_lock_);
    release(ticket);
}

std::optional<PacingGate::Clock::time_point> PacingGate::refusing_since() const {
    std::lock_guard lock(gate_lock_);
    return refusing_since_;
}

bool PacingGate::site_trouble_since(Clock::time_point since) const {
    std::lock_guard lock(gate_lock_);
    return site_trouble_at_ && *site_trouble_at_ >= since;
}

bool PacingGate::waiting_for_site(Clock::time_point now) const {
    std::lock_guard lock(gate_lock_);
    return refusing_since_ && now - *refusing_since_ >= waiting_after;
}

PacingGate::Duration PacingGate::spacing() const {
    std::lock_guard lock(gate_lock_);
    return spacing_;
}

std::optional<int> PacingGate::width() const {
    std::lock_guard lock(gate_lock_);
    if (width_ >= unlimited_width) return std::nullopt;
    return static_cast<int>(width_);
}

int PacingGate::in_flight() const {
    std::lock_guard lock(gate_lock_);
    return in_flight_;
}

bool wait_for_turn(PacingGate& gate, PacingGate::Ticket& ticket,
                   const std::function<PacingGate::Clock::time_point()>& give_up_at) {
    using Clock = PacingGate::Clock;
    const auto given_up = [&] { return give_up_at && Clock::now() >= give_up_at(); };
    if (threads::stop_requested() || given_up()) return false;
    ticket = gate.reserve(Clock::now());
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (gate.try_start(ticket, now)) return true;
        const Clock::time_point start = gate.start_of(ticket);
        if (start <= now) {
            gate.wait_for_room(longest_room_wait);  // a stop request is seen after it
        } else {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(start - now);
            threads::wait_with_events(static_cast<int>(
                std::min<std::chrono::milliseconds>(left, longest_wait_step).count()));
        }
        if (threads::stop_requested() || given_up()) return false;
    }
}

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
    int n = 0;
    for (const char c : s) n = n * 10 + (c - '0');
    return n;
}

int month_number(std::string_view name) {
    static constexpr std::array<const char*, 12> months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string key = lower(name.substr(0, 3));
    if (name.size() < 3) return 0;
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (key == months[i]) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::vector<std::string_view> split_any(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t end = std::min(s.find_first_of(separators, at), s.size());
        if (end > at) parts.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
long days_from_civil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long year_of_era = year - era * 400;
    const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994":
// seconds since 1970 (GMT), read without the locale (month names are English whatever it is).
std::optional<long long> http_date_seconds(std::string_view value) {
    int day = 0, month = 0, year = -1, hour = -1, minute = -1, second = -1;
    for (std::string_view token : split_any(value, " ,\t")) {
        if (token.find(':') != std::string_view::npos) {
            const auto clock = split_any(token, ":");
            if (clock.size() != 3 || !all_digits(clock[0]) || !all_digits(clock[1]) ||
                !all_digits(clock[2]) || clock[0].size() > 2 || clock[1].size() > 2 ||
                clock[2].size() > 2) {
                return std::nullopt;
            }
            hour = number(clock[0]);
            minute = number(clock[1]);
            second = number(clock[2]);
            continue;
        }
        for (std::string_view part : split_any(token, "-")) {
            if (all_digits(part)) {
                if (part.size() > 4) return std::nullopt;
                if (day == 0 && part.size() <= 2) {
                    day = number(part);  // the day comes before the year in every form
                } else if (year < 0) {
                    year = number(part);
                    if (part.size() <= 2) year += year < 70 ? 2000 : 1900;
                } else {
                    return std::nullopt;
                }
            } else if (const int m = month_number(part); m != 0 && month == 0 && part.size() == 3) {
                month = m;
            }
            // Anything else (the weekday, "GMT") says nothing we need.
        }
    }
    if (day < 1 || day > 31 || month == 0 || year < 1970 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60) {
        return std::nullopt;
    }
    return days_from_civil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second;
}

}  // namespace

std::optional<std::chrono::seconds> retry_after_wait(std::string_view value,
                                                     std::chrono::system_clock::time_point now) {
    const std::size_t first = value.find_first_not_of(" \t");
    value = first == std::string_view::npos
                ? std::string_view()
                : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    if (all_digits(value)) {
        // A day is more than any caller waits; longer numbers need not be read exactly.
        if (value.size() > 6) return std::chrono::seconds(86400);
        return std::chrono::seconds(number(value));
    }
    const std::optional<long long> date = http_date_seconds(value);
    if (!date) return std::nullopt;
    const auto now_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return std::chrono::seconds(std::max<long long>(0, *date - now_seconds));
}

}  // namespace app::download
