#include "app/download/chapter_fetch.h"

#include "app/download/memory_bounds.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"

namespace app::download {

namespace threads = platform::threads;

namespace {

// One request with the URL alone; its body no larger than max_body when that is given.
Text fetch_within(const Text& url, std::optional<std::size_t> max_body) {
    webaccess::HttpRequestOptions options;
    options.url = url;
    options.max_body = max_body;
    return webaccess::http_request_text(options);
}

}  // namespace

Text fetch_page(const Text& url) {
    return fetch_within(url, std::nullopt);
}

Text fetch_chapter_page(const Text& url) {
    return fetch_within(url, chapter_page_max_bytes);
}

std::optional<Text> fetch_with_retries(const Text& url,
                                       const std::function<Text(const Text& page)>& extract,
                                       const PageFetcher& fetch) {
    for (int attempt = 1; attempt <= fetch_attempts; ++attempt) {
        if (threads::stop_requested()) return std::nullopt;
        Text result = extract(fetch(url));
        if (!result.empty()) return result;
        if (attempt < fetch_attempts) threads::wait_with_events(attempt * retry_pause_ms);
    }
    return std::nullopt;
}

std::optional<Text> fetch_chapter(SiteFamily family, const Text& url, const PageFetcher& fetch) {
    return fetch_with_retries(
        url, [family](const Text& page) { return clean_chapter_page(family, page); }, fetch);
}

std::optional<Text> fetch_book_page(const Text& url, const PageFetcher& fetch) {
    return fetch_with_retries(url, [](const Text& page) { return page; }, fetch);
}

}  // namespace app::download
