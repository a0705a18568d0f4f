/*
 * Implements the polling helpers and the SearchPageTest fixture; every wait polls a condition
 * while handling GUI events. SetUp builds a fresh home, the scripted sites and message-box
 * recording before the app's globals and main window. TearDown stops every worker first, then
 * undoes SetUp in reverse. The result arrays are read under app::result_set_lock.
 */
#include "tests/search/search_fixture.h"

#include <chrono>
#include <mutex>

#include "app/main_window_setup.h"
#include "app/search/keyword_search.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "app/search/search_jobs.h"
#include "app/settings/site_settings.h"
#include "platform/text/codepage.h"
#include "platform/threads/workers.h"

namespace search_test {

namespace threads = platform::threads;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // pred is checked once more after the deadline, so a condition that turns true during the last
    // 5 ms wait still counts; with a timeout of 0, pred is checked twice.
    while (!pred()) {
        if (Clock::now() >= deadline) return pred();
        threads::wait_with_events(5);
    }
    return true;
}

void settle(int ms) {
    threads::wait_with_events(ms);
}

bool all_workers_ended(int timeout_ms) {
    const bool ended = wait_until([] { return threads::running_worker_count() == 0; }, timeout_ms);
    // GUI calls queued by workers are handled after the wait, but the result still reports whether
    // the workers ended in time.
    threads::pump_events();
    return ended;
}

std::string gbk_of(const std::string& utf8) {
    return platform::text::utf8_to_gbk(utf8);
}

std::string genre_page_address(int page_index, int genre) {
    // Has no scheme, so it matches the keys ScriptedSites records; page_index goes in as sent,
    // already zero-based.
    return std::string(app::settings::search_host_b) + "/cse/search?q=&p=" +
           std::to_string(page_index) + "&s=" + app::settings::search_engine_id_b +
           "&flt=genre%3Dgenre%253A" + app::encoded_genre_text(genre);
}

std::vector<app::Text> SearchPageTest::genre_titles(int genre, int page_index) {
    std::vector<app::Text> expected;
    for (const demo::Book* book : sites().catalogue().genre_page(genre, page_index)) {
        expected.push_back(book->title_gbk);
    }
    return expected;
}

void SearchPageTest::SetUp() {
    home_ = std::make_unique<test_support::TempHome>();
    sites_ = std::make_unique<ScriptedSites>();
    platform::gui::reset_dialog_hooks();
    // Recording starts before the window is built, so boxes shown while building are captured too.
    platform::gui::record_message_boxes(true);
    app::init_globals();
    window_ = &app::build_main_window_for_tests();
    app::build_sidebar_and_buffers();
    app::set_up_list_layouts();
}

void SearchPageTest::TearDown() {
    // Whatever still loads is superseded and stopped before the next test's window exists.
    app::begin_search_job();
    app::clear_results();
    threads::stop_all_workers(0);
    EXPECT_TRUE(wait_until([] { return threads::running_worker_count() == 0; }, 10000))
        << "workers left running";
    platform::gui::record_message_boxes(false);
    platform::gui::reset_dialog_hooks();
    // Sites and home go in the reverse of SetUp's order, after every worker has stopped.
    sites_.reset();
    home_.reset();
}

std::vector<std::string> SearchPageTest::messages() const {
    std::vector<std::string> texts;
    for (const auto& shown : platform::gui::recorded_message_boxes()) texts.push_back(shown.text);
    return texts;
}

std::vector<app::Text> SearchPageTest::titles() const {
    // Workers write these arrays, so they are copied under the same lock.
    std::lock_guard lock(app::result_set_lock);
    return app::result_titles;
}

std::vector<app::Text> SearchPageTest::book_urls() const {
    std::lock_guard lock(app::result_set_lock);
    return app::result_book_urls;
}

void SearchPageTest::search_for(const app::Text& keyword) {
    w().keyword_box->setText(keyword);
    app::handle_search_button_click();
    ASSERT_TRUE(wait_until([] {
        return app::current_page_state() != app::PageState::search_running;
    })) << "the search did not finish";
}

bool SearchPageTest::wait_for_items(int n, int timeout_ms) {
    return wait_until(
        [&] {
            if (w().results->count() != n) return false;
            // The count alone is not enough: partText(n, 5) must be non-empty too. For n == 0,
            // only the count is checked.
            return n == 0 || !w().results->partText(n, 5).empty();
        },
        timeout_ms);
}

}  // namespace search_test
