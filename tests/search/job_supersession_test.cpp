// A new search, genre click or page press supersedes the jobs before it: nothing a superseded
// job would still do reaches the result set, the list, the pages or the user.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/search/category_browse.h"
#include "app/search/keyword_search.h"
#include "app/search/navigation.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "app/search/search_jobs.h"
#include "app/settings/site_settings.h"
#include "demo/catalogue.h"
#include "platform/threads/workers.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;
using app::TabPage;
namespace featured = demo::featured;

// Long enough that the superseding job finishes its own listing well before the slow answers of
// the earlier job arrive.
constexpr int slow_ms = 1500;

// Each test starts a job whose answers are delayed, supersedes it with a newer job and snapshots
// what is shown. It then waits for every worker to end and expects the snapshot unchanged, so no
// late answer changed it.
class JobSupersessionTest : public SearchPageTest {
  protected:
    // The genre page is listed, shown and its list filled.
    bool wait_for_page(int genre, int page_index) {
        // The listed titles and the page state are checked together, and then the list's items, so
        // a half-updated page does not pass.
        return wait_until([&] {
                   return titles() == genre_titles(genre, page_index) &&
                          app::current_page_state() == PageState::category_results_shown;
               }) &&
               wait_for_items(static_cast<int>(genre_titles(genre, page_index).size()));
    }
    // Waits until the slow request has really been sent, so the newer job supersedes one that is
    // mid-request.
    bool asked_for(const std::string& address) {
        return wait_until([&] { return sites().count_requests(address) >= 1; });
    }
    // The shown state, taken again after a superseded job's slow answers have come and gone.
    struct Shown {
        std::vector<app::Text> titles;
        int items;
        int tab;
        PageState state;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown shown() { return {titles(), w().results->count(), current_tab(), state()}; }
};

TEST_F(JobSupersessionTest, ASupersededSearchAddsNothingToTheNewerOne) {
    const app::Text slow_keyword = sites().book(featured::twin_a).title_gbk;
    const app::Text keyword = sites().book(featured::case_lower).title_gbk;
    // Both endpoints are slowed, so each part of the earlier search is still pending when it is
    // superseded.
    sites().script(app::keyword_search_address_a(slow_keyword), Script::delayed(slow_ms));
    sites().script(app::keyword_search_address_b(slow_keyword), Script::delayed(slow_ms));

    w().keyword_box->setText(slow_keyword);
    app::handle_search_button_click();
    ASSERT_TRUE(asked_for(app::keyword_search_address_a(slow_keyword)));
    ASSERT_TRUE(asked_for(app::keyword_search_address_b(slow_keyword)));
    search_for(keyword);
    ASSERT_EQ(state(), PageState::search_results_shown);
    ASSERT_TRUE(wait_for_items(2));

    const Shown before = shown();
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(titles(), std::vector<app::Text>(2, keyword));
    // Only the newer search's two endpoints are counted as done; the superseded one's late answers
    // add nothing.
    EXPECT_EQ(app::search_sites_done.load(), 2);
    EXPECT_TRUE(messages().empty());
}

TEST_F(JobSupersessionTest, AGenreClickSupersedesAnEarlierListing) {
    sites().script(genre_page_address(0, app::genre_fantasy), Script::delayed(slow_ms));
    app::handle_category_fantasy_click();
    ASSERT_TRUE(asked_for(genre_page_address(0, app::genre_fantasy)));
    app::handle_category_scifi_click();
    ASSERT_TRUE(wait_for_page(app::genre_scifi, 0));

    const Shown before = shown();
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(shown(), before);
    // The stored genre filter is the newer genre's, not the superseded fantasy one.
    EXPECT_EQ(app::category_filter_suffix.get(), app::category_filter_for(app::genre_scifi));
}

TEST_F(JobSupersessionTest, AKeywordSearchSupersedesAGenreListing) {
    sites().script(genre_page_address(0, app::genre_urban), Script::delayed(slow_ms));
    app::handle_category_urban_click();
    ASSERT_TRUE(asked_for(genre_page_address(0, app::genre_urban)));
    const app::Text keyword = sites().book(featured::case_lower).title_gbk;
    search_for(keyword);
    ASSERT_TRUE(wait_for_items(2));

    const Shown before = shown();
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(state(), PageState::search_results_shown);
    // Search results show no page buttons, so a late genre page must not bring back the next-page
    // button.
    EXPECT_FALSE(w().next_page->isVisible());
}

TEST_F(JobSupersessionTest, ANextPagePressSupersedesAnEarlierPageLoad) {
    app::handle_category_history_click();
    ASSERT_TRUE(wait_for_page(app::genre_history, 0));
    sites().script(genre_page_address(1, app::genre_history), Script::delayed(slow_ms));

    app::handle_next_page_press();
    ASSERT_TRUE(asked_for(genre_page_address(1, app::genre_history)));
    // The second press, while page index 1 is still loading, moves the number to 3 at once, before
    // any page arrives.
    app::handle_next_page_press();
    EXPECT_EQ(w().page_number->text(), "3");
    ASSERT_TRUE(wait_for_page(app::genre_history, 2));

    const Shown before = shown();
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(w().page_number->text(), "3");
}

// A page asked for by "上一页" that is still loading when a genre or a search is chosen: what was
// chosen last is shown, and the page never arrives in its place.
TEST_F(JobSupersessionTest, AGenreOrSearchChosenWhileAnEarlierPageLoadsWins) {
    struct Case {
        const char* chosen;
        bool genre;
    };
    const Case cases[] = {{"genre", true}, {"search", false}};
    const app::Text keyword = sites().book(featured::case_lower).title_gbk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        sites().forget_requests();
        app::handle_category_history_click();
        ASSERT_TRUE(wait_for_page(app::genre_history, 0));
        // Page number 5 makes the previous-page press ask for page 4, whose zero-based index is 3.
        w().page_number->setText("5");
        sites().script(genre_page_address(3, app::genre_history), Script::delayed(slow_ms));
        app::handle_previous_page_press();
        EXPECT_EQ(w().page_number->text(), "4");
        ASSERT_TRUE(asked_for(genre_page_address(3, app::genre_history)));

        if (c.genre) {
            app::handle_category_scifi_click();
            ASSERT_TRUE(wait_for_page(app::genre_scifi, 0));
        } else {
            search_for(keyword);
            ASSERT_TRUE(wait_for_items(2));
        }
        const Shown before = shown();
        ASSERT_TRUE(all_workers_ended());
        EXPECT_EQ(shown(), before);
        if (c.genre) {
            // Choosing a genre starts again at page 1, not at the 4 the late load asked for.
            EXPECT_EQ(w().page_number->text(), "1");
            EXPECT_EQ(state(), PageState::category_results_shown);
        } else {
            EXPECT_EQ(titles(), std::vector<app::Text>(2, keyword));
            EXPECT_EQ(state(), PageState::search_results_shown);
            EXPECT_FALSE(w().previous_page->isVisible());
        }
    }
}

TEST_F(JobSupersessionTest, TheBackButtonAbandonsAPageStillLoading) {
    app::handle_category_wuxia_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    sites().script(genre_page_address(1, app::genre_wuxia), Script::delayed(slow_ms));
    app::handle_next_page_press();
    ASSERT_TRUE(asked_for(genre_page_address(1, app::genre_wuxia)));

    // Back returns to the categories tab at once. After the abandoned load ends, state, results
    // and list stay empty.
    app::handle_back_click();
    EXPECT_EQ(current_tab(), page(TabPage::tab_categories));
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(state(), PageState::idle);
    EXPECT_EQ(app::result_count(), 0);
    EXPECT_EQ(w().results->count(), 0);
    EXPECT_EQ(current_tab(), page(TabPage::tab_categories));
}

}  // namespace
}  // namespace search_test

namespace search_test {
namespace {

// The token alone, without the stop request: a worker of an earlier job that is still running
// (one the new job's stop cannot reach) changes nothing.
TEST_F(JobSupersessionTest, AnEarlierJobsWorkerIsRefusedEveryChange) {
    // The worker is tied to the old job before the new one begins. The new job's stop request
    // cannot reach it, so only the token check protects the state.
    const app::JobToken old_job = app::begin_search_job();
    std::atomic<bool> go{false};
    std::atomic<int> refused{0};
    const auto worker = app::start_worker_for_job(old_job, [&] {
        while (!go) std::this_thread::yield();
        // Each refusal adds one: an append returning false, a GUI run returning false and a worker
        // start returning 0. clear_results is not counted, but the "new" title surviving shows it
        // was refused too.
        refused += app::append_result({"c", "b", "old", "i", "a", "l"}) ? 0 : 1;
        app::clear_results();
        refused += app::run_on_gui_for_job(app::job_of_this_thread(),
                                           [] { app::set_page_state(PageState::category_running); })
                       ? 0
                       : 1;
        refused += app::start_job_worker(app::job_of_this_thread(), [] {}) == 0 ? 1 : 0;
    });
    ASSERT_NE(worker, 0);

    const app::JobToken new_job = app::begin_search_job();
    EXPECT_NE(new_job, old_job);
    ASSERT_TRUE(app::append_result({"c", "b", "new", "i", "a", "l"}));
    // The list item is added directly so the list matches the one-entry result set.
    w().results->addItem();
    app::set_page_state(PageState::search_results_shown);
    // The worker is released only after the new job has set its state, so every change it tries
    // comes after the supersession.
    go = true;
    ASSERT_TRUE(wait_until([&] { return !platform::threads::is_running(worker); }));

    EXPECT_EQ(refused.load(), 3);
    EXPECT_EQ(titles(), std::vector<app::Text>{"new"});
    EXPECT_EQ(w().results->count(), 1);
    EXPECT_EQ(state(), PageState::search_results_shown);
}

}  // namespace
}  // namespace search_test
