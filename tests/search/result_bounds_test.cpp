// What one result page can cost is bounded: at most max_results results are taken from it, each
// whole or not at all, and its covers are fetched by a few workers at a time, the rest waiting
// their turn and dropped when the results are cleared.
#include <gtest/gtest.h>

#include "app/search/category_browse.h"
#include "app/search/navigation.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "demo/pages.h"
#include "platform/threads/workers.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;
namespace threads = platform::threads;

constexpr int cover_workers = 4;  // the result list's bound
const std::string hostile_covers = "http://img.hostile.test/";

class ResultBoundsTest : public SearchPageTest {
  protected:
    // Result k and item k are hit k of a minimal page, all six fields of it.
    void expect_results_whole(int count) {
        ASSERT_EQ(app::result_count(), count);
        ASSERT_EQ(w().results->count(), count);
        for (int k = 1; k <= count; ++k) {
            SCOPED_TRACE(k);
            const std::string n = std::to_string(k);
            const auto result = app::result_at(k);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->cover_url, hostile_covers + n + ".jpg");
            EXPECT_EQ(result->book_url, "http://www.inkpond.test/hostile/" + n + "/");
            EXPECT_EQ(result->intro, "intro " + n);
            EXPECT_EQ(result->author, "author " + n);
            EXPECT_EQ(w().results->partText(k, 2), result->title);
            EXPECT_EQ(w().results->partText(k, 5), gbk(u8"简介：") + "intro " + n);
        }
    }
};

TEST_F(ResultBoundsTest, AGenrePageGivesAtMostTheBoundOfResultsEachWhole) {
    const int hits = app::max_results + 25;
    sites().script(genre_page_address(0, app::genre_history),
                   Script::serving(demo::minimal_results_page(hits, hostile_covers)));
    app::handle_category_history_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    ASSERT_TRUE(wait_for_items(app::max_results));
    expect_results_whole(app::max_results);
    EXPECT_EQ(titles().back(), "Book " + std::to_string(app::max_results));
    EXPECT_EQ(w().results->partText(app::max_results, 4),
              gbk(u8"最新章节：") + "latest " + std::to_string(app::max_results));
}

TEST_F(ResultBoundsTest, AKeywordSearchGivesAtMostTheBoundOfResultsEachWhole) {
    const std::string keyword = "Hostile";
    sites().script(app::keyword_search_address_a(keyword),
                   Script::serving(
                       demo::minimal_results_page(app::max_results + 25, hostile_covers, keyword)));
    search_for(keyword);
    ASSERT_EQ(state(), PageState::search_results_shown);
    expect_results_whole(app::max_results);
    EXPECT_EQ(titles(), std::vector<app::Text>(app::max_results, keyword));
}

TEST_F(ResultBoundsTest, CoversAreFetchedAFewAtATimeAndTheWaitingOnesDroppedOnClear) {
    std::vector<std::string> covers;
    for (const demo::Book* book : sites().catalogue().genre_page(app::genre_history, 0)) {
        covers.push_back(book->cover_url());
        sites().script(covers.back(), Script::held_back());
    }
    ASSERT_GE(covers.size(), static_cast<std::size_t>(cover_workers + 2));
    const auto requested = [&](std::size_t from, std::size_t to) {
        int count = 0;
        for (std::size_t i = from; i < to; ++i) count += sites().count_requests(covers[i]);
        return count;
    };

    app::handle_category_history_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    ASSERT_TRUE(wait_for_items(static_cast<int>(covers.size())));
    // The genre worker is gone; the cover workers of the first items hang in their requests.
    ASSERT_TRUE(wait_until([&] {
        return requested(0, cover_workers) == cover_workers &&
               threads::running_worker_count() == cover_workers;
    })) << threads::running_worker_count()
        << " workers, " << requested(0, covers.size()) << " covers asked for";
    EXPECT_EQ(requested(cover_workers, covers.size()), 0);

    // One cover arrives: its worker goes on with the next item that waits.
    sites().release(covers[0]);
    ASSERT_TRUE(wait_until([&] {
        return w().results->partHasImage(1, 1) &&
               sites().count_requests(covers[cover_workers]) == 1;
    }));
    EXPECT_EQ(requested(cover_workers + 1, covers.size()), 0);
    EXPECT_EQ(threads::running_worker_count(), cover_workers);

    // Going back drops the waiting covers and stops the workers in their requests.
    app::handle_back_click();
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(requested(cover_workers + 1, covers.size()), 0);
    EXPECT_EQ(w().results->count(), 0);
}

}  // namespace
}  // namespace search_test
