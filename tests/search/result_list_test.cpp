/*
 * Checks how the result list fills its items: each item shows the cover from its own address in
 * whatever order covers arrive or fail, a failing cover is asked for up to three times, and the
 * texts carry their label prefixes. ResultListTest scripts the demo sites' answers for the first
 * page of the history genre before clicking that genre, then waits until the list holds one item
 * per book. Shown covers are compared with pictures made from the same demo bytes through an
 * ImageGroup at 110 x 150.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/search/category_browse.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "platform/gui/image_group.h"
#include "platform/gui/image_handles.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;

class ResultListTest : public SearchPageTest {
  protected:
    std::vector<app::Text> cover_urls() const {
        // The copy is taken while result_set_lock is held, so the caller compares a snapshot
        // rather than the live vector.
        std::lock_guard lock(app::result_set_lock);
        return app::result_cover_urls;
    }
    // The picture the demo's cover bytes make at the list's size.
    QImage expected_cover(const std::string& address) {
        platform::gui::ImageGroup group;
        // The list's cover size; a null QImage here means the demo bytes make no picture.
        group.create(110, 150);
        return platform::gui::image_for_handle(
            group.handle(group.load(sites().demo_body(address))));
    }
    QImage shown_cover(int item) {
        return platform::gui::image_for_handle(w().results->partValue(item, 1));
    }
    // Scripts the first page of the history genre, then lists it.
    void list_history_page(const std::function<void(const std::vector<std::string>&)>& script) {
        std::vector<std::string> covers;
        for (const demo::Book* book : sites().catalogue().genre_page(app::genre_history, 0)) {
            covers.push_back(book->cover_url());
        }
        // Scripting comes before the click, so every cover request the click's workers make
        // already meets its scripted answer.
        script(covers);
        app::handle_category_history_click();
        ASSERT_TRUE(wait_until(
            [] { return app::current_page_state() == PageState::category_results_shown; }));
        ASSERT_TRUE(wait_for_items(static_cast<int>(covers.size())));
    }
};

TEST_F(ResultListTest, EveryItemShowsItsOwnCoverWhenCoversArriveOutOfOrderOrFail) {
    std::vector<std::string> covers;
    list_history_page([&](const std::vector<std::string>& page_covers) {
        covers = page_covers;
        ASSERT_GE(covers.size(), 6u);
        // Item 1 arrives last, item 3 first; item 2 never arrives; item 5's bytes are no image.
        sites().script(covers[0], Script::delayed(700));
        sites().script(covers[1], Script::missing());
        sites().script(covers[3], Script::delayed(300));
        sites().script(covers[4], Script::serving("no picture"));
    });
    // Cover addresses are kept in page order, so item k's address is covers[k - 1].
    ASSERT_EQ(cover_urls(), covers);
    const int items = static_cast<int>(covers.size());
    ASSERT_TRUE(wait_until([&] {
        for (int item = 1; item <= items; ++item) {
            // Items 2 and 5 never get a picture, so waiting for them would only time out.
            if (item == 2 || item == 5) continue;
            if (!w().results->partHasImage(item, 1)) return false;
        }
        return true;
    }));
    ASSERT_TRUE(all_workers_ended());  // the failing items' third attempts too
    for (int item = 1; item <= items; ++item) {
        SCOPED_TRACE(item);
        if (item == 2 || item == 5) {
            EXPECT_FALSE(w().results->partHasImage(item, 1));
            continue;
        }
        // Items count from 1 and covers from 0.
        const QImage expected = expected_cover(covers[static_cast<std::size_t>(item - 1)]);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(shown_cover(item), expected);
    }
}

TEST_F(ResultListTest, ACoverIsTriedAtMostThreeTimesStoppingAtTheFirstThatShows) {
    std::vector<std::string> covers;
    list_history_page([&](const std::vector<std::string>& page_covers) {
        covers = page_covers;
        sites().script(covers[1], Script::missing());
    });
    // Cover 2 is missing; after the workers end its count is still 3, which shows the limit, while
    // cover 1 was asked for once.
    ASSERT_TRUE(wait_until([&] { return sites().count_requests(covers[1]) == 3; }));
    ASSERT_TRUE(wait_until([&] { return w().results->partHasImage(1, 1); }));
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(sites().count_requests(covers[0]), 1);
    EXPECT_EQ(sites().count_requests(covers[1]), 3);
}

TEST_F(ResultListTest, ItemsCarryTheirTextsWithPrefixes) {
    // The author text already starts with the author prefix, and the item prefixes it again, so
    // the prefix is added whatever the text holds.
    ASSERT_TRUE(app::append_result({"http://img.test/none.jpg", "http://b", gbk(u8"书"),
                                    gbk(u8"简"), gbk(u8"作者：某人"), gbk(u8"第一章")}));
    // Parsing fills the list only in a genre state; it moves category_running to
    // category_results_shown.
    app::set_page_state(PageState::category_running);
    // The genre worker's own path: fill the list from what is in the result set.
    app::parse_results_page("");
    ASSERT_TRUE(wait_for_items(1));
    // Parts 2 to 5 hold the title, author, latest chapter and intro; part 1 is the cover.
    EXPECT_EQ(w().results->partText(1, 2), gbk(u8"书"));
    EXPECT_EQ(w().results->partText(1, 3), gbk(u8"作者：作者：某人"));
    EXPECT_EQ(w().results->partText(1, 4), gbk(u8"最新章节：第一章"));
    EXPECT_EQ(w().results->partText(1, 5), gbk(u8"简介：简"));
    EXPECT_EQ(app::current_page_state(), PageState::category_results_shown);
}

}  // namespace
}  // namespace search_test
