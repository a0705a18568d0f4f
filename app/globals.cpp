#include "app/globals.h"

#include "app/globals_images.h"
#include "platform/threads/workers.h"

namespace app {

SharedText category_filter_suffix;
std::unique_ptr<platform::gui::ImageGroup> result_cover_images;
TextArray result_authors;
TextArray result_latest_chapters;
TextArray result_book_urls;
TextArray result_cover_urls;
TextArray result_intros;
std::vector<int> cover_thread_handles;
TextArray result_titles;
std::atomic<int> page_state{0};
std::array<ControlRef, sidebar_bar_count> sidebar_bars{};
std::atomic<int> category_thread_handle{0};
SharedText program_version;
std::unique_ptr<platform::gui::ImageGroup> shelf_cover_images;
std::array<ControlRef, chapter_buffer_slots + 1> chapter_buffers{};
std::atomic<int> selected_result_index{0};
std::atomic<int> chapters_downloaded{0};
std::atomic<double> chapters_total{0.0};
std::atomic<int> queue_position{0};
std::atomic<int> chapters_per_worker{0};
std::atomic<int> remainder_chapters{0};
TextArray chapter_titles;
std::atomic<double> worker_count{0.0};
SharedText current_book_url;
TextArray chapter_urls;
std::atomic<int> search_sites_done{0};
webaccess::POINT cursor_position{};
std::atomic<int> chapter_count_thread_handle{0};
std::atomic<int> latest_chapter_thread_handle{0};

std::mutex result_set_lock;
std::mutex cover_images_lock;
std::mutex queue_lock;

namespace {

void reset_values() {
    category_filter_suffix.set({});
    {
        std::lock_guard lock(result_set_lock);
        result_authors.clear();
        result_latest_chapters.clear();
        result_book_urls.clear();
        result_cover_urls.clear();
        result_intros.clear();
        cover_thread_handles.clear();
        result_titles.clear();
    }
    page_state = 0;
    sidebar_bars = {};
    category_thread_handle = 0;
    program_version.set({});
    chapter_buffers = {};
    selected_result_index = 0;
    chapters_downloaded = 0;
    chapters_total = 0.0;
    queue_position = 0;
    chapters_per_worker = 0;
    remainder_chapters = 0;
    chapter_titles.clear();
    worker_count = 0.0;
    current_book_url.set({});
    chapter_urls.clear();
    search_sites_done = 0;
    cursor_position = {};
    chapter_count_thread_handle = 0;
    latest_chapter_thread_handle = 0;
}

}  // namespace

void init_globals() {
    reset_values();
    {
        std::lock_guard lock(cover_images_lock);
        result_cover_images = make_image_group();
    }
    shelf_cover_images = make_image_group();
}

void free_globals() {
    // The end waits only a short while for the workers: one still running then (a writer inside
    // fsync, a large book on a slow disk) goes on and reads the book's globals without a lock.
    // They are left to it; the process ends right after the exit routines and the system takes
    // them back.
    if (platform::threads::running_worker_count() == 0) reset_values();
    {
        std::lock_guard lock(cover_images_lock);
        result_cover_images.reset();
    }
    shelf_cover_images.reset();
}

}  // namespace app
