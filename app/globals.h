#pragma once
// The program's long-lived state, one global per entry of its globals table.
//
// Locks: result_set_lock guards the six result arrays and cover_thread_handles;
// cover_images_lock guards result_cover_images; queue_lock guards the download queue's start
// decisions. No two of them are ever held at once, and none is held across a GUI round trip.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/types.h"
#include "webaccess/types.h"
#include "webaccess/win_wrappers.h"

namespace platform::gui {
class ImageGroup;
}

namespace app {

using webaccess::Text;
using webaccess::TextArray;

enum class PageState : int {
    idle = 0,
    search_results_shown = 1,
    category_results_shown = 2,
    search_running = 3,
    category_running = 4,
};

enum class TabPage : int {
    tab_bookshelf = 1,
    tab_search = 2,
    tab_settings = 3,
    tab_categories = 4,
    tab_about = 5,
    tab_results = 6,
    tab_loading = 7,
};

// One control: the window that holds it and its number inside that window. Zeroed: none.
using ControlRef = platform::gui::ControlRef;

// A text replaced whole in one step, so that a reader never sees half of a new value.
class SharedText {
public:
    Text get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(Text value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    Text value_;
};

inline constexpr int sidebar_bar_count = 5;
inline constexpr int chapter_buffer_slots = 500;  // slots 1..500; 1..300 are filled at start

// --- the globals, in table order -------------------------------------------------------------
extern SharedText category_filter_suffix;
extern std::unique_ptr<platform::gui::ImageGroup> result_cover_images;  // cover_images_lock
extern TextArray result_authors;                                        // result_set_lock
extern TextArray result_latest_chapters;                                // result_set_lock
extern TextArray result_book_urls;                                      // result_set_lock
extern TextArray result_cover_urls;                                     // result_set_lock
extern TextArray result_intros;                                         // result_set_lock
extern std::vector<int> cover_thread_handles;                           // result_set_lock
extern TextArray result_titles;                                         // result_set_lock
extern std::atomic<int> page_state;  // a PageState
extern std::array<ControlRef, sidebar_bar_count> sidebar_bars;
extern std::atomic<int> category_thread_handle;
extern SharedText program_version;
extern std::unique_ptr<platform::gui::ImageGroup> shelf_cover_images;
extern std::array<ControlRef, chapter_buffer_slots + 1> chapter_buffers;  // index 0 unused
extern std::atomic<int> selected_result_index;
extern std::atomic<int> chapters_downloaded;
extern std::atomic<double> chapters_total;
extern std::atomic<int> queue_position;
extern std::atomic<int> chapters_per_worker;
extern std::atomic<int> remainder_chapters;
extern TextArray chapter_titles;  // written before the workers start, read after
extern std::atomic<double> worker_count;
extern SharedText current_book_url;
extern TextArray chapter_urls;  // written before the workers start, read after
extern std::atomic<int> search_sites_done;
extern webaccess::POINT cursor_position;
extern std::atomic<int> chapter_count_thread_handle;
// The book page of the latest-chapter lookup is kept by each details window (book_page), so a
// closed window's late lookup cannot reach the next one.
extern std::atomic<int> latest_chapter_thread_handle;

extern std::mutex result_set_lock;
extern std::mutex cover_images_lock;
extern std::mutex queue_lock;

inline PageState current_page_state() { return static_cast<PageState>(page_state.load()); }
inline void set_page_state(PageState state) { page_state.store(static_cast<int>(state)); }

// Gives every global its start value; free_globals releases them (the exit routine) unless a
// worker still runs and may read them.
void init_globals();
void free_globals();

}  // namespace app
