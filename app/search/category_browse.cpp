#include "app/search/category_browse.h"

#include <string>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "app/search/search_jobs.h"
#include "app/search/skin_pictures.h"
#include "platform/text/gbk_text.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"

namespace app {

namespace threads = platform::threads;

namespace {

constexpr int fetches_per_page = 3;
constexpr const char* last_page = "70";

// Moves "当前的页数" by step and loads that page; only the page asked for last may reach the
// list. Beginning the job handles no event, so no other press can come between the label's
// read and its write: every press counts.
void turn_page(MainWindow& w, int step) {
    const JobToken job = begin_search_job();
    const long long page = platform::text::leading_integer(w.page_number->text()) + step;
    w.page_number->setText(std::to_string(page));
    start_job_worker(job, [] { load_results_page_thread(0); });
}

}  // namespace

void handle_category_fantasy_click() {
    start_category_browse(genre_fantasy);
}
void handle_category_wuxia_click() {
    start_category_browse(genre_wuxia);
}
void handle_category_urban_click() {
    start_category_browse(genre_urban);
}
void handle_category_history_click() {
    start_category_browse(genre_history);
}
void handle_category_online_games_click() {
    start_category_browse(genre_online_games);
}
void handle_category_scifi_click() {
    start_category_browse(genre_scifi);
}

void start_category_browse(int genre) {
    MainWindow* w = main_window();
    if (w == nullptr) return;
    dress_search_pages();
    // An earlier genre worker, page load or keyword search would write into this listing.
    const JobToken job = begin_search_job();
    // Also set here, not only by the worker: a press of "下一页" that comes before the worker has
    // run must page through this genre.
    const Text filter = category_filter_for(genre);
    if (!filter.empty()) category_filter_suffix.set(filter);

    clear_results();
    w->tabs->setCurrentPage(static_cast<int>(TabPage::tab_loading));
    set_page_state(PageState::category_running);
    w->page_number->setText("1");
    w->previous_page->setVisible(true);
    w->page_number->setVisible(true);
    w->next_page->setVisible(true);
    category_thread_handle = start_job_worker(job, [genre] { browse_category_thread(genre); });
}

void browse_category(int genre) {
    const JobToken job = job_of_this_thread();
    const Text filter = category_filter_for(genre);
    if (!filter.empty()) {
        // Set on the GUI thread, where jobs begin, so a superseded genre never overwrites it.
        if (!run_on_gui_for_job(job, [&] { category_filter_suffix.set(filter); })) return;
    }
    load_results_page();
}

int browse_category_thread(int genre) {
    browse_category(genre);
    return 0;
}

void load_results_page() {
    const JobToken job = job_of_this_thread();
    MainWindow* w = main_window();
    if (w == nullptr) return;

    Text page;
    for (int fetch = 1; fetch <= fetches_per_page && page.empty(); ++fetch) {
        const Text address =
            result_page_address(w->page_number->text(), category_filter_suffix.get());
        page = webaccess::http_request_text(address);
        if (!threads::keep_going() || !is_current_job(job)) return;
    }
    clear_results();
    parse_results_page(page);
}

int load_results_page_thread(int) {
    load_results_page();
    return 0;
}

void handle_next_page_press() {
    MainWindow* w = main_window();
    if (w == nullptr) return;
    if (w->page_number->text() == last_page) return;
    turn_page(*w, +1);
}

void handle_previous_page_press() {
    MainWindow* w = main_window();
    if (w == nullptr) return;
    if (platform::text::leading_integer(w->page_number->text()) <= 1) return;
    turn_page(*w, -1);
}

}  // namespace app
