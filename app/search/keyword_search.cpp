#include "app/search/keyword_search.h"

#include <mutex>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/search/result_list.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "app/search/search_jobs.h"
#include "app/search/skin_pictures.h"
#include "platform/gui/dialogs.h"
#include "platform/text/gbk_text.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"
#include "webaccess/regex_object.h"

namespace app {

namespace threads = platform::threads;

namespace {

constexpr int fetches_per_endpoint = 3;

const Text& endpoint_a_latest_chapter() {
    static const Text dashes = gbk(u8"——");
    return dashes;
}

enum class Endpoint { a, b };

// Which fetch of its endpoint the calling worker makes (1 for the click's own workers).
thread_local int endpoint_fetch = 1;

// The box as it reads now, without the half- and full-width spaces typed around the title (a
// Tab or an input method leaves them easily); spaces inside it stay. Every use reads afresh.
Text read_keyword() {
    MainWindow* w = main_window();
    return w ? platform::text::trim_spaces(w->keyword_box->text()) : Text();
}

void set_pager_visible(MainWindow& w, bool visible) {
    w.previous_page->setVisible(visible);
    w.page_number->setVisible(visible);
    w.next_page->setVisible(visible);
}

// Starts the same endpoint again for the job; false when the bound is reached or no worker
// could be started.
bool start_again(JobToken job, Endpoint endpoint) {
    const int next_fetch = endpoint_fetch + 1;
    if (next_fetch > fetches_per_endpoint) return false;
    const auto entry =
        endpoint == Endpoint::a ? search_site_a_retry_thread : search_site_b_retry_thread;
    return start_job_worker(job, [entry, next_fetch] {
               endpoint_fetch = next_fetch;
               entry();
           }) != 0;
}

// Endpoint A keeps every hit titled exactly as the keyword; B only the first such hit, with its
// own fields, so that no other book is ever shown under the keyword.
void append_hits(Endpoint endpoint, const Text& page) {
    webaccess::RegexObject regex;
    regex.execute(endpoint == Endpoint::a ? result_pattern_short : result_pattern, page);
    const int matches = regex.match_count();
    for (int i = 1; i <= matches; ++i) {
        if (!is_keyword_title(regex.submatch_text(i, 3), read_keyword())) continue;
        const SearchResult hit{
            regex.submatch_text(i, 1),
            regex.submatch_text(i, 2),
            regex.submatch_text(i, 3),
            clean_intro(regex.submatch_text(i, 4)),
            regex.submatch_text(i, 5),
            endpoint == Endpoint::a ? endpoint_a_latest_chapter() : regex.submatch_text(i, 6)};
        if (!append_result(hit) || endpoint == Endpoint::b) break;
    }
    regex.destroy();
}

void search_site(Endpoint endpoint) {
    const JobToken job = job_of_this_thread();
    const Text keyword = read_keyword();
    const Text address = endpoint == Endpoint::a ? keyword_search_address_a(keyword)
                                                 : keyword_search_address_b(keyword);
    const Text page = webaccess::http_request_text(address);
    if (!threads::keep_going() || !is_current_job(job)) return;

    if (page.empty()) {
        if (start_again(job, endpoint)) return;
    } else if (page_names_title(page, read_keyword())) {
        append_hits(endpoint, page);
    }

    threads::pump_events();
    int finished = 0;
    {
        std::lock_guard lock(result_set_lock);
        if (!is_current_job(job)) return;
        finished = ++search_sites_done;
    }
    finish_search(finished);
}

}  // namespace

void handle_search_button_click() {
    MainWindow* w = main_window();
    if (w == nullptr) return;
    if (read_keyword().empty()) {
        platform::gui::message_box(gbk(u8"搜索内容不能空"));
        return;
    }
    set_pager_visible(*w, false);
    dress_search_pages();

    // Supersedes every earlier search, listing and page load, the genre worker among them: each
    // is asked to stop and is refused every change from now on. Nothing here waits or handles
    // other events, so no other click can run in the middle of this one; the loading page is
    // painted as soon as the handler returns, before any answer can be shown.
    const JobToken job = begin_search_job();

    search_sites_done = 0;
    clear_results();
    w->tabs->setCurrentPage(static_cast<int>(TabPage::tab_loading));
    set_page_state(PageState::search_running);
    start_job_worker(job, search_site_a_thread);
    start_job_worker(job, search_site_b_thread);
}

void search_site_a() {
    search_site(Endpoint::a);
}
void search_site_b() {
    search_site(Endpoint::b);
}
void search_site_a_thread() {
    search_site_a();
}
void search_site_b_thread() {
    search_site_b();
}
void search_site_a_retry_thread() {
    search_site_a();
}
void search_site_b_retry_thread() {
    search_site_b();
}

void finish_search(int sites_finished) {
    if (sites_finished != 2) return;
    const JobToken job = job_of_this_thread();
    MainWindow* w = main_window();
    if (w == nullptr) return;

    bool found = false;
    {
        std::lock_guard lock(result_set_lock);
        found = !result_cover_urls.empty();
    }
    if (found) {
        fill_results_list();
        run_on_gui_for_job(job, [&] {
            w->tabs->setCurrentPage(static_cast<int>(TabPage::tab_results));
            set_page_state(PageState::search_results_shown);
        });
        return;
    }
    const bool shown = run_on_gui_for_job(job, [&] {
        w->tabs->setCurrentPage(static_cast<int>(TabPage::tab_search));
        set_page_state(PageState::idle);
    });
    if (shown) platform::gui::message_box(gbk(u8"没有搜到此书，换个姿势试试"));
}

}  // namespace app
