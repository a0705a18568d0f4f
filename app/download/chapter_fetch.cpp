#include "app/download/chapter_fetch.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "app/download/memory_bounds.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"

namespace app::download {

namespace threads = platform::threads;

namespace {

using Clock = PacingGate::Clock;

std::mutex book_gate_lock;  // guards book_gate
std::shared_ptr<PacingGate> book_gate = std::make_shared<PacingGate>();

bool is_success(int status) {
    return status >= 200 && status <= 299;
}

bool is_slow_down(int status) {
    return status == 429 || status == 503;
}

// A gateway that could not reach the site: no answer from the site itself.
bool is_gateway_error(int status) {
    return status == 502 || status == 504;
}

// One request with the URL alone, its body no larger than max_body when that is given; the
// status and Retry-After read from the answer's raw header block.
PageAnswer fetch_within(const Text& url, std::optional<std::size_t> max_body) {
    webaccess::HttpRequestOptions options;
    options.url = url;
    options.max_body = max_body;
    Text page = webaccess::http_request_text(options);
    return {std::move(page), webaccess::response_status(options.raw_headers),
            webaccess::response_header(options.raw_headers, "Retry-After")};
}

}  // namespace

PacingGate::Duration slow_down_wait(const Text& retry_after, int n, const SlowDownLimits& limits) {
    std::chrono::milliseconds wait{0};
    const std::optional<std::chrono::seconds> asked =
        retry_after.empty() ? std::nullopt
                            : retry_after_wait(retry_after, std::chrono::system_clock::now());
    if (asked) {
        wait = std::min<std::chrono::milliseconds>(*asked, limits.longest_wait);
    } else {
        std::chrono::milliseconds backoff = limits.first_backoff;
        for (int i = 1; i < n && backoff < limits.longest_wait; ++i) backoff *= 2;
        backoff = std::min(backoff, limits.longest_wait);
        thread_local std::minstd_rand random(std::random_device{}());
        std::uniform_int_distribution<long> half(0, backoff.count() / 2);
        wait = backoff - std::chrono::milliseconds(half(random));
    }
    return std::clamp(wait, limits.shortest_wait, limits.longest_wait);
}

PageAnswer fetch_page(const Text& url) {
    return fetch_within(url, std::nullopt);
}

PageAnswer fetch_chapter_page(const Text& url) {
    return fetch_within(url, chapter_page_max_bytes);
}

std::optional<Text> fetch_with_retries(const Text& url,
                                       const std::function<Text(const Text& page)>& extract,
                                       const PageFetcher& fetch, PacingGate& gate,
                                       const SlowDownLimits& limits) {
    const std::size_t page = std::hash<Text>{}(url);
    int failures = 0;
    int slow_downs = 0;
    int unattempted = 0;  // failures taken for crowding or scattered faults
    bool narrowed = false;
    // Past this the page is given up rather than waited for: the budget counted from the moment
    // the site last accepted anything of the book.
    const auto give_up_at = [&] {
        const auto since = gate.refusing_since();
        return since ? *since + limits.budget : Clock::time_point::max();
    };
    for (;;) {
        PacingGate::Ticket ticket;
        if (!wait_for_turn(gate, ticket, give_up_at)) return std::nullopt;
        const PageAnswer answer = fetch(url);
        const Clock::time_point now = Clock::now();
        // A request cut short by the stop request tells nothing about the site.
        if (answer.status == 0 && threads::stop_requested()) {
            gate.abandoned(ticket);
            return std::nullopt;
        }
        Trouble trouble = Trouble::own;
        PacingGate::Duration own_wait{};
        if (is_slow_down(answer.status) || is_success(answer.status)) {
            PacingGate::Refusal refusal = PacingGate::Refusal::soft;
            if (is_slow_down(answer.status)) {
                refusal = answer.status == 503 && answer.retry_after.empty()
                              ? PacingGate::Refusal::busy
                              : PacingGate::Refusal::asked;
            } else {
                Text result = extract(answer.page);
                if (!result.empty()) {
                    gate.accepted(ticket, now);
                    return result;
                }
            }
            ++slow_downs;
            const PacingGate::Duration wait =
                slow_down_wait(answer.retry_after, slow_downs, limits);
            trouble = gate.refused(ticket, refusal, wait, page, now, !narrowed);
            if (trouble == Trouble::refusing && now + wait > give_up_at()) return std::nullopt;
            // A page refused alone waits what the site asked of it (its Retry-After); without
            // one it is an ordinary failed attempt.
            if (!answer.retry_after.empty()) own_wait = wait;
        } else if (answer.status == 0 || is_gateway_error(answer.status)) {
            trouble = gate.connection_failed(ticket, page, now, !narrowed);
        } else {
            gate.accepted(ticket, now);  // the site's own error page
        }
        narrowed = narrowed || ticket.narrowed;
        switch (trouble) {
            case Trouble::refusing:
            case Trouble::silent:
                continue;  // the gate holds the book back; no attempt spent
            case Trouble::crowding:
            case Trouble::scattered:
                // A page that fails again and again among successes still ends.
                if (++unattempted <= unattempted_failures_of_a_page) {
                    threads::wait_with_events(retry_pause_ms);
                    continue;
                }
                break;
            case Trouble::own:
                break;
        }
        if (++failures >= fetch_attempts) return std::nullopt;
        const PacingGate::Duration pause = std::max<PacingGate::Duration>(
            own_wait, std::chrono::milliseconds(failures * retry_pause_ms));
        threads::wait_with_events(
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(pause).count()));
        // The whole site refused or failed right after: not the page's own failure.
        if (gate.site_trouble_since(now)) --failures;
    }
}

std::optional<Text> fetch_chapter(SiteFamily family, const Text& url, const PageFetcher& fetch) {
    const std::shared_ptr<PacingGate> gate = book_pacing_gate();
    return fetch_with_retries(
        url, [family](const Text& page) { return clean_chapter_page(family, page); }, fetch, *gate);
}

std::optional<Text> fetch_book_page(const Text& url, const PageFetcher& fetch) {
    const auto gate = std::make_shared<PacingGate>();
    {
        std::lock_guard lock(book_gate_lock);
        book_gate = gate;
    }
    return fetch_with_retries(
        url, [](const Text& page) { return page; }, fetch, *gate);
}

std::shared_ptr<PacingGate> book_pacing_gate() {
    std::lock_guard lock(book_gate_lock);
    return book_gate;
}

bool book_waits_for_site() {
    return book_pacing_gate()->waiting_for_site(Clock::now());
}

}  // namespace app::download
