#include "app/search/result_list.h"

#include <cstdint>
#include <deque>
#include <mutex>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/search/results.h"
#include "app/search/search_jobs.h"
#include "app/search/skin_pictures.h"
#include "platform/gui/image_group.h"
#include "platform/gui/marshal.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"

namespace app {

namespace threads = platform::threads;

namespace {

constexpr int cover_width = 110;
constexpr int cover_height = 150;
constexpr int cover_attempts = 3;
constexpr int item_interval_ms = 50;
// At most this many covers are fetched at once; the others wait their turn in item order. Four
// fetch a real page of 10 to 20 covers about as fast as its items are added (50 ms apart), and
// bound what a page of covers that never answer can hold: four threads and four connections,
// and at most four whole decodes at once (see image::max_whole_decode_pixels).
constexpr int max_cover_workers = 4;

enum ResultPart {
    part_cover = 1,
    part_title = 2,
    part_author = 3,
    part_latest = 4,
    part_intro = 5
};

// Gives the group one slot per result, so that a cover is always loaded at its own item's
// index, whatever order the covers arrive in. The filler never shows a slot it made itself.
bool prepare_cover_slots(JobToken job, int results, bool list_was_empty) {
    static const QImage filler =
        gui::ImageGroup::scale(empty_slot_png(), cover_width, cover_height);
    std::lock_guard lock(cover_images_lock);
    if (!is_current_job(job) || !result_cover_images) return false;
    if (list_was_empty) result_cover_images->create(cover_width, cover_height);
    while (result_cover_images->count() < results) {
        if (result_cover_images->store(filler) < 0) break;
    }
    return true;
}

// The covers waiting for a worker. Guarded by result_set_lock, like cover_thread_handles, which
// records every cover worker started, so that clear_results drops the waiting covers and stops
// the running ones as one step.
struct CoverQueue {
    std::uint64_t generation = 0;  // moves on with every clearing: older workers take nothing
    std::deque<int> waiting;
    int running = 0;  // the workers of this generation still at work
};
CoverQueue cover_queue;

// Fetches the cover of item, then of the items that wait, until none is left or the covers are
// cleared.
void run_cover_worker(std::uint64_t generation, int item) {
    while (true) {
        fetch_result_cover_thread(item);
        std::lock_guard lock(result_set_lock);
        if (generation != cover_queue.generation) return;  // cleared: counted no longer
        if (!threads::keep_going() || cover_queue.waiting.empty()) {
            --cover_queue.running;
            return;
        }
        item = cover_queue.waiting.front();
        cover_queue.waiting.pop_front();
    }
}

// Hands item i's cover to a worker, a new one while fewer than max_cover_workers run, as one step
// that a newer job's clear cannot fall between.
bool queue_cover(JobToken job, int item) {
    std::lock_guard lock(result_set_lock);
    if (!is_current_job(job)) return false;
    if (cover_queue.running >= max_cover_workers) {
        cover_queue.waiting.push_back(item);
        return true;
    }
    const std::uint64_t generation = cover_queue.generation;
    const int worker =
        start_worker_for_job(job, [generation, item] { run_cover_worker(generation, item); });
    cover_thread_handles.push_back(worker);
    if (worker != 0) ++cover_queue.running;
    return true;
}

}  // namespace

void fill_results_list() {
    const JobToken job = job_of_this_thread();
    MainWindow* w = main_window();
    if (w == nullptr) return;
    gui::IconList& list = *w->results;

    int items_before = 0;
    if (!run_on_gui_for_job(job, [&] { items_before = list.count(); })) return;
    const int results = result_count();
    if (!prepare_cover_slots(job, results, items_before == 0)) return;

    static const Text author_prefix = gbk(u8"作者：");
    static const Text latest_prefix = gbk(u8"最新章节：");
    static const Text intro_prefix = gbk(u8"简介：");
    for (int k = 1; k <= results; ++k) {
        const std::optional<SearchResult> result = result_at(k);
        if (!result) return;
        int item = 0;
        if (!run_on_gui_for_job(job, [&] { item = list.addItem(); })) return;
        if (!queue_cover(job, item)) return;
        const bool shown = run_on_gui_for_job(job, [&] {
            list.setPartText(item, part_title, result->title);
            list.setPartText(item, part_author, author_prefix + result->author);
            list.setPartText(item, part_latest, latest_prefix + result->latest_chapter);
            list.setPartText(item, part_intro, intro_prefix + result->intro);
        });
        if (!shown) return;
        threads::wait_with_events(item_interval_ms);
        if (!threads::keep_going()) return;
    }
    run_on_gui_for_job(job, [&] { list.refresh(); });
}

void fetch_result_cover(int item_index) {
    MainWindow* w = main_window();
    if (w == nullptr) return;
    const threads::Handle self = threads::current_handle();
    for (int attempt = 1; attempt <= cover_attempts; ++attempt) {
        const std::optional<SearchResult> result = result_at(item_index);
        if (!result || !threads::keep_going()) return;
        const webaccess::Bytes cover = webaccess::http_request_bytes(result->cover_url);
        if (!threads::keep_going()) return;

        // Decoded and scaled before the lock is taken, so that covers scale side by side and a
        // large one holds up no other; the lock guards only the storing.
        const QImage picture = gui::ImageGroup::scale(cover, cover_width, cover_height);
        if (!threads::keep_going()) return;
        int image = -1;
        {
            std::lock_guard lock(cover_images_lock);
            // Checked under the lock that clear_results empties the images under.
            if (threads::keep_going() && result_cover_images &&
                item_index <= result_cover_images->count() &&
                result_cover_images->store(picture, item_index) == item_index) {
                image = result_cover_images->handle(item_index);
            }
        }
        if (image < 0) continue;
        // clear_results stops this worker before the list is emptied, so item_index is still
        // this result's item whenever the stop flag is clear.
        platform::gui::run_on_gui([&] {
            if (self != 0 && threads::stop_requested(self)) return;
            w->results->setPartValue(item_index, part_cover, image);
        });
        return;
    }
}

int fetch_result_cover_thread(int item_index) {
    fetch_result_cover(item_index);
    return 0;
}

std::vector<int> take_cover_workers() {
    ++cover_queue.generation;
    cover_queue.waiting.clear();
    cover_queue.running = 0;
    std::vector<int> workers;
    workers.swap(cover_thread_handles);
    return workers;
}

}  // namespace app
