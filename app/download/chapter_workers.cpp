/*
 * Splits the current book's chapters between one remainder worker and numbered share workers,
 * starts each worker through a replaceable starter, and runs every worker's chapters through the
 * one loop in fetch_run. start_chapter_workers calls begin_book_text before any worker starts.
 * chapter_urls must be filled before that, since workers read it without a lock. A worker that
 * cannot start has its whole run counted as downloaded and missing at once, so the downloaded
 * count still reaches the total.
 */
#include "app/download/chapter_workers.h"

#include <memory>
#include <mutex>

#include "app/download/book_text.h"
#include "app/download/chapter_fetch.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/data_list.h"
#include "platform/gui/window.h"
#include "platform/threads/workers.h"

namespace app::download {

std::atomic<int> chapters_missing{0};

namespace {

namespace gui = platform::gui;
namespace threads = platform::threads;

std::mutex starter_lock;  // guards worker_starter
WorkerStarter worker_starter;

struct Run {
    int first = 1;  // chapter number of the run's first chapter
    int count = 0;
};

Run remainder_run() { return {1, remainder_chapters.load()}; }

Run share_run(int worker) {
    const int per_worker = chapters_per_worker.load();
    // Share runs follow the remainder run back to back: with R = 5 and P = 10, worker 2 gets first
    // = 5 + 10 + 1 = 16, so chapters 16 to 25.
    return {remainder_chapters.load() + (worker - 1) * per_worker + 1, per_worker};
}

std::shared_ptr<gui::DataList> remainder_buffer() {
    MainWindow* w = main_window();
    return w ? w->remainder_buffer : nullptr;
}

std::shared_ptr<gui::DataList> share_buffer(int worker) {
    // A worker number outside 1..chapter_buffer_slots gets no buffer, and its chapters are passed
    // to keep_chapter_text with a null buffer.
    if (worker < 1 || worker > chapter_buffer_slots) return nullptr;
    return gui::control<gui::DataList>(chapter_buffers[worker]);
}

void count_missing(int chapters) {
    chapters_missing.fetch_add(chapters);
    chapters_downloaded.fetch_add(chapters);
}

Text chapter_url(int chapter) {
    // chapter_urls is written before the workers start and not changed while they run.
    if (chapter < 1 || static_cast<std::size_t>(chapter) > chapter_urls.size()) return {};
    return chapter_urls[chapter - 1];
}

void fetch_run(SiteFamily family, Run run, const std::shared_ptr<gui::DataList>& buffer) {
    for (int i = 0; i < run.count; ++i) {
        const int chapter = run.first + i;
        const Text url = chapter_url(chapter);
        std::optional<Text> text;
        if (!url.empty()) text = fetch_chapter(family, url);
        // The chapter is kept (in its buffer or spilled) before it is counted: a complete count
        // means a complete book for the writer.
        const bool kept =
            keep_chapter_text(chapter, text ? std::move(*text) : Text(), buffer.get());
        // Either failure counts the chapter as missing, but the next line counts it as downloaded
        // in every case, so each worker adds exactly run.count to the downloaded count.
        if (!text || !kept) chapters_missing.fetch_add(1);
        chapters_downloaded.fetch_add(1);
        threads::wait_with_events(chapter_pause_ms);
    }
}

}  // namespace

void set_worker_starter(WorkerStarter starter) {
    std::lock_guard lock(starter_lock);
    worker_starter = std::move(starter);
}

void start_chapter_workers(SiteFamily family) {
    WorkerStarter start;
    {
        std::lock_guard lock(starter_lock);
        start = worker_starter;
    }
    // With no starter set, the platform thread starter is used, and its 0 handle still means a
    // failed start.
    if (!start) {
        start = [](int, std::function<void()> routine) {
            return threads::start_worker_thread(std::move(routine));
        };
    }
    begin_book_text(static_cast<int>(chapters_total.load()));
    const bool a = family == SiteFamily::site_family_a;
    if (start(0, a ? download_remainder_family_a_thread : download_remainder_family_b_thread) ==
        0) {
        // The remainder worker never ran, so all R of its chapters are counted here, or the book
        // could never complete.
        count_missing(remainder_run().count);
    }
    const int workers = static_cast<int>(worker_count.load());
    for (int w = 1; w <= workers; ++w) {
        const auto handle = start(w, [a, w] {
            a ? download_share_family_a_thread(w) : download_share_family_b_thread(w);
        });
        // Each failed share worker is counted on its own, so the others still start and run.
        if (handle == 0) count_missing(share_run(w).count);
    }
}

}  // namespace app::download

namespace app {

using download::SiteFamily;

void download_remainder_family_a() {
    download::fetch_run(SiteFamily::site_family_a, download::remainder_run(),
                        download::remainder_buffer());
}
void download_share_family_a(int worker) {
    download::fetch_run(SiteFamily::site_family_a, download::share_run(worker),
                        download::share_buffer(worker));
}
void download_remainder_family_b() {
    download::fetch_run(SiteFamily::site_family_b, download::remainder_run(),
                        download::remainder_buffer());
}
void download_share_family_b(int worker) {
    download::fetch_run(SiteFamily::site_family_b, download::share_run(worker),
                        download::share_buffer(worker));
}

void download_remainder_family_a_thread() { download_remainder_family_a(); }
void download_share_family_a_thread(int worker) { download_share_family_a(worker); }
void download_remainder_family_b_thread() { download_remainder_family_b(); }
void download_share_family_b_thread(int worker) { download_share_family_b(worker); }

}  // namespace app
