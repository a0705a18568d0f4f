#include "app/download/download_start.h"

#include "app/download/book_status.h"
#include "app/download/chapter_fetch.h"
#include "app/download/chapter_workers.h"
#include "app/download/download_queue.h"
#include "app/download/download_texts.h"
#include "app/download/worker_planning.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/threads/workers.h"

namespace app {

namespace {

using download::SiteFamily;

inline constexpr int progress_period_ms = 1000;

// True when the book's workers run and the progress timer ticks; false when the book has
// nothing to download (its row then shows the failure).
bool begin_book() {
    MainWindow* w = main_window();
    if (!w) return false;
    const Text book_url = w->download_queue->item(queue_position);
    current_book_url.set(book_url);
    download::show_current_book_status(Text(download::gbk::status_preparing));

    chapter_urls.clear();
    chapter_titles.clear();
    chapters_total = 0;
    download::chapters_missing = 0;

    const SiteFamily family = download::classify_book_url(book_url);
    std::optional<Text> page;
    if (family != SiteFamily::site_family_none) page = download::fetch_book_page(book_url);
    if (page) {
        download::ChapterList list = download::list_chapters(family, book_url, *page);
        if (!list.complete) {
            // Its first chapters are no book: a file of them would look whole.
            download::show_book_failed(queue_position + 1,
                                       Text(download::gbk::status_list_incomplete));
            return false;
        }
        chapter_urls = std::move(list.urls);
        chapter_titles = std::move(list.titles);
    }
    if (chapter_urls.empty()) {
        download::show_book_failed(queue_position + 1, Text(download::gbk::status_failed));
        return false;
    }
    chapters_total = static_cast<double>(chapter_urls.size());

    download::show_current_book_status(Text(download::gbk::status_started));
    download::plan_workers(chapters_total);
    platform::threads::pump_events();
    // The total is final, so the timer may tick while the workers are still being started
    // (no tick can see every chapter counted before each worker has run or been counted
    // missing). Starting 301 threads can take a noticeable fraction of a second on a busy
    // machine; the one-second ticks then keep step with the first chapters, not the last start.
    w->progress_timer->setPeriod(progress_period_ms);
    download::start_chapter_workers(family);
    return true;
}

}  // namespace

void start_book_download() {
    // A book with nothing to download is passed over at once; the next one starts here.
    while (!begin_book()) {
        if (!download::advance_queue()) return;
    }
}

void start_book_download_thread() { start_book_download(); }

}  // namespace app
