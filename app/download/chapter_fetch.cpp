#include "app/download/chapter_fetch.h"

#include "app/download/memory_bounds.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"

namespace app::download {

namespace threads = platform::threads;

Text fetch_page(const Text& url) { return webaccess::http_request_text(url); }

Text fetch_chapter_page(const Text& url) {
    webaccess::HttpRequestOptions options;
    options.url = url;
    options.max_body = chapter_page_max_bytes;
    return webaccess::http_request_text(options);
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
