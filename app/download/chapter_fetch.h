#pragma once
// Fetching a page with retries. What an answer that is not the page means is judged against
// the book's other answers (pacing_gate.h): a failure or refusal of the page alone while the
// site serves the others is a failed attempt, up to three in all, with a pause that grows
// between them (a page refused with a Retry-After waits that long, capped). Trouble of the
// whole site spends no attempt: refusals in a run (429, 503, a page that is no chapter) slow the
// book down, crowding narrows the requests in flight, an outage holds the book until the site
// answers again; the page is tried again until the site has accepted nothing for a budget.
// Faults scattered among successes are retried after a pause, a few times without attempt.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/download/pacing_gate.h"
#include "app/download/site_families.h"

namespace app::download {

// One answer: its body as http_request_text gives it, the status of the final answer (0 when
// none arrived) and its Retry-After value.
struct PageAnswer {
    PageAnswer() = default;
    // Never from a page alone: a page without its status must not pass for a success.
    PageAnswer(Text page, int status, Text retry_after = {})
        : page(std::move(page)), status(status), retry_after(std::move(retry_after)) {}

    Text page;
    int status = 0;
    Text retry_after;
};

using PageFetcher = std::function<PageAnswer(const Text& url)>;

inline constexpr int fetch_attempts = 3;
inline constexpr int retry_pause_ms = 200;  // before attempt a + 1: a * 200 ms
// Failures of one page that may be taken for crowding or scattered faults rather than attempts,
// each followed by one retry pause: a page that always fails still ends.
inline constexpr int unattempted_failures_of_a_page = 8;

// How long a page waits for a site that asks to slow down.
struct SlowDownLimits {
    std::chrono::milliseconds longest_wait{60'000};  // one wait, a Retry-After too
    std::chrono::milliseconds shortest_wait{250};    // a Retry-After of 0 included
    std::chrono::milliseconds first_backoff{1'000};  // without Retry-After; doubles each time
    // A page gives up once its waits would run past this since the site last accepted any
    // request of the book: a site that only refuses, or is down, fails the book in minutes, not
    // minutes per chapter.
    std::chrono::milliseconds budget{300'000};
};

// The wait after the n-th (from 1) "slow down" answer for one page: what Retry-After asks for,
// otherwise a back-off that doubles with n, drawn between its half and its whole so that pages
// refused together do not come back together; within the limits' shortest and longest wait.
PacingGate::Duration slow_down_wait(const Text& retry_after, int n,
                                    const SlowDownLimits& limits = {});

// The fetcher the program uses: http_request_text with the URL alone, the status and the
// Retry-After value read from the answer's raw header block.
PageAnswer fetch_page(const Text& url);
// The same for a chapter page, which may be no larger than chapter_page_max_bytes.
PageAnswer fetch_chapter_page(const Text& url);

// The first non-empty `extract(page)` of a 2xx answer (an empty one is a soft refusal); nothing
// when every attempt failed, the budget ran out or the calling worker was asked to stop.
std::optional<Text> fetch_with_retries(const Text& url,
                                       const std::function<Text(const Text& page)>& extract,
                                       const PageFetcher& fetch, PacingGate& gate,
                                       const SlowDownLimits& limits = {});

// A chapter's cleaned text; nothing when it is missing after every attempt. Paced by the gate
// of the book whose page was fetched last.
std::optional<Text> fetch_chapter(SiteFamily family, const Text& url,
                                  const PageFetcher& fetch = fetch_chapter_page);

// A book page; nothing when it could not be fetched. Begins the book's pacing: a fresh gate that
// the chapters fetched after it share.
std::optional<Text> fetch_book_page(const Text& url, const PageFetcher& fetch = fetch_page);

// The gate of the current book.
std::shared_ptr<PacingGate> book_pacing_gate();
// Whether the current book has been waiting a while for a site that refuses it.
bool book_waits_for_site();

}  // namespace app::download
