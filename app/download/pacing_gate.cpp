#include "app/download/pacing_gate.h"

#include <algorithm>
#include <array>
#include <cctype>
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
// A waiting worker looks up at least this often whether it should give up.
constexpr auto longest_wait_step = std::chrono::milliseconds(1000);
// After a refusal the pace is this much slower than what the site accepted, and at least this
// much slower than the pace that was refused.
constexpr double margin_on_accepted = 1.1;
constexpr double slowing_factor = 1.25;
// While the site answers, the rate grows by this much a second: a fraction of itself, and at
// least a few requests a second, so that a pace set too slow recovers in seconds.
constexpr double growth_share_per_second = 0.05;
constexpr double growth_floor_per_second = 2.0;

double seconds_of(PacingGate::Duration d) {
    return duration<double>(d).count();
}

PacingGate::Duration from_seconds(double s) {
    return duration_cast<PacingGate::Duration>(duration<double>(s));
}

}  // namespace

PacingGate::PacingGate(Clock::time_point now)
    : open_at_(now),
      next_start_(now),
      pace_since_(now),
      jitter_state_(static_cast<std::uint64_t>(now.time_since_epoch().count()) | 1) {}

PacingGate::Ticket PacingGate::reserve(Clock::time_point now) {
    std::lock_guard lock(gate_lock_);
    const Clock::time_point start = std::max({now, open_at_, next_start_});
    next_start_ = start;
    if (spacing_ > Duration::zero()) {
        // Between a half and one and a half spacings: the workers do not fall into step.
        jitter_state_ ^= jitter_state_ << 13;
        jitter_state_ ^= jitter_state_ >> 7;
        jitter_state_ ^= jitter_state_ << 17;
        const double share = 0.5 + static_cast<double>(jitter_state_ >> 11) * 0x1.0p-53;
        next_start_ += from_seconds(seconds_of(spacing_) * share);
    }
    return {start, closings_, pace_};
}

bool PacingGate::still_valid(const Ticket& ticket) const {
    std::lock_guard lock(gate_lock_);
    return ticket.closings == closings_;
}

void PacingGate::slowed_down(const Ticket& ticket, Duration wait, Clock::time_point now) {
    std::lock_guard lock(gate_lock_);
    if (!refusing_since_) refusing_since_ = now;
    // Answers to requests that went out before the last slowing tell nothing new about the pace.
    if (ticket.pace == pace_) {
        ++pace_;
        // What the site accepted while the gate stood open: while it was shut, nothing was asked.
        const Duration pending = open_at_ > now ? open_at_ - now : Duration::zero();
        const Duration open =
            std::max<Duration>(now - pace_since_ - (shut_at_pace_ - pending), shortest_spacing);
        Duration slower;
        if (accepted_at_pace_ > 0) {
            const Duration per_accepted = open / static_cast<long>(accepted_at_pace_);
            slower = std::max(from_seconds(seconds_of(per_accepted) * margin_on_accepted),
                              from_seconds(seconds_of(spacing_) * slowing_factor));
        } else {
            slower = spacing_ > Duration::zero() ? spacing_ * 2 : Duration(first_blind_spacing);
        }
        spacing_ = std::clamp<Duration>(slower, shortest_spacing, longest_spacing);
        pace_since_ = now;
        accepted_at_pace_ = 0;
        shut_at_pace_ = pending;
    }
    const Clock::time_point until = now + std::max(wait, Duration::zero());
    if (until > open_at_) {
        // Starts reserved before this are void: the queue forms again behind the reopening.
        shut_at_pace_ += until - std::max(open_at_, now);
        open_at_ = until;
        next_start_ = until;
        ++closings_;
    }
}

void PacingGate::accepted(Clock::time_point) {
    std::lock_guard lock(gate_lock_);
    refusing_since_.reset();
    ++accepted_at_pace_;
    if (spacing_ == Duration::zero()) return;
    // One accepted request at rate r adds growth(r) / r, so the rate grows by growth(r) a second.
    const double rate = 1.0 / seconds_of(spacing_);
    const double growth = std::max(growth_floor_per_second, growth_share_per_second * rate);
    const Duration faster = from_seconds(1.0 / (rate + growth / rate));
    spacing_ = faster < shortest_spacing ? Duration::zero() : faster;
}

std::optional<PacingGate::Clock::time_point> PacingGate::refusing_since() const {
    std::lock_guard lock(gate_lock_);
    return refusing_since_;
}

PacingGate::Duration PacingGate::spacing() const {
    std::lock_guard lock(gate_lock_);
    return spacing_;
}

bool wait_for_turn(PacingGate& gate, PacingGate::Ticket& ticket,
                   const std::function<PacingGate::Clock::time_point()>& give_up_at) {
    using Clock = PacingGate::Clock;
    const auto given_up = [&] { return give_up_at && Clock::now() >= give_up_at(); };
    for (;;) {
        if (threads::stop_requested() || given_up()) return false;
        ticket = gate.reserve(Clock::now());
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (ticket.start <= now) return true;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(ticket.start - now);
            threads::wait_with_events(static_cast<int>(
                std::min<std::chrono::milliseconds>(left, longest_wait_step).count()));
            if (threads::stop_requested() || given_up()) return false;
            if (!gate.still_valid(ticket)) break;  // shut again meanwhile: queue anew
        }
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
