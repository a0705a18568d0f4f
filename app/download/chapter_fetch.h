#pragma once
// Fetching a page with retries: a failed fetch, or a page that yields nothing, is tried again
// up to three attempts in all, with a short pause that grows between attempts.
#include <functional>
#include <optional>

#include "app/download/site_families.h"

namespace app::download {

using PageFetcher = std::function<Text(const Text& url)>;

inline constexpr int fetch_attempts = 3;
inline constexpr int retry_pause_ms = 200;  // before attempt a + 1: a * 200 ms

// The fetcher the program uses: http_request_text with the URL alone.
Text fetch_page(const Text& url);
// The same for a chapter page, which may be no larger than chapter_page_max_bytes.
Text fetch_chapter_page(const Text& url);

// The first non-empty `extract(page)` of up to three attempts; nothing when every attempt gave
// empty text or the calling worker was asked to stop.
std::optional<Text> fetch_with_retries(const Text& url,
                                       const std::function<Text(const Text& page)>& extract,
                                       const PageFetcher& fetch = fetch_page);

// A chapter's cleaned text; nothing when it is missing after every attempt.
std::optional<Text> fetch_chapter(SiteFamily family, const Text& url,
                                  const PageFetcher& fetch = fetch_chapter_page);

// A book page; nothing when it could not be fetched.
std::optional<Text> fetch_book_page(const Text& url, const PageFetcher& fetch = fetch_page);

}  // namespace app::download
