// Clicks and presses that come faster than the answers: each one takes effect, in the order they
// came, and what is shown always matches the pager.
#include <gtest/gtest.h>

#include <QTimer>
#include <ostream>
#include <string>

#include "app/search/category_browse.h"
#include "app/search/keyword_search.h"
#include "app/search/navigation.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "demo/catalogue.h"
#include "platform/gui/marshal.h"
#include "platform/threads/workers.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;
using app::TabPage;
namespace featured = demo::featured;
namespace threads = platform::threads;

class QuickInputTest : public SearchPageTest {
  protected:
    // The genre page is listed, shown on the results page and its list filled.
    bool wait_for_page(int genre, int page_index) {
        return wait_until([&] {
                   return titles() == genre_titles(genre, page_index) &&
                          state() == PageState::category_results_shown;
               }) &&
               wait_for_items(static_cast<int>(genre_titles(genre, page_index).size()));
    }
    // Nothing of a superseded job is still on its way.
    bool wait_for_quiet() {
        return wait_until([] { return threads::running_worker_count() == 0; });
    }
};

struct Pace {
    const char* name;
    int press_interval_ms;  // how far apart the presses of "下一页" come
    int answer_delay_ms;    // how late each page they ask for is answered
    friend void PrintTo(const Pace& pace, std::ostream* out) { *out << pace.name; }
};

class QuickPressTest : public QuickInputTest, public ::testing::WithParamInterface<Pace> {};

TEST_P(QuickPressTest, EveryPressOfNextPageCountsAndTheLastPageAskedForIsShown) {
    constexpr int presses = 5;
    const Pace& pace = GetParam();
    app::handle_category_history_click();
    ASSERT_TRUE(wait_for_page(app::genre_history, 0));
    for (int index = 1; index <= presses; ++index) {
        sites().script(genre_page_address(index, app::genre_history),
                       Script::delayed(pace.answer_delay_ms));
    }

    // The presses arrive as events, as the user's do, while the handlers of earlier ones may be
    // under way and the pages they asked for are still to come.
    for (int press = 1; press <= presses; ++press) {
        QTimer::singleShot(press * pace.press_interval_ms, [] { app::handle_next_page_press(); });
    }
    const std::string last_page = std::to_string(presses + 1);
    EXPECT_TRUE(wait_until([&] { return w().page_number->text() == last_page; }))
        << "the pager reads " << w().page_number->text();
    ASSERT_TRUE(wait_for_page(app::genre_history, presses));
    EXPECT_EQ(sites().count_requests(genre_page_address(presses, app::genre_history)), 1);

    ASSERT_TRUE(wait_for_quiet());
    EXPECT_EQ(w().page_number->text(), last_page);
    EXPECT_EQ(titles(), genre_titles(app::genre_history, presses));
    EXPECT_EQ(w().results->count(), static_cast<int>(titles().size()));
    EXPECT_EQ(current_tab(), page(TabPage::tab_results));
    EXPECT_TRUE(messages().empty());
}

INSTANTIATE_TEST_SUITE_P(PaceAndLatency, QuickPressTest,
                         ::testing::Values(Pace{"Every40msAnswers300msLate", 40, 300},
                                           Pace{"Every40msAnswers1500msLate", 40, 1500},
                                           Pace{"Every150msAnswers600msLate", 150, 600},
                                           Pace{"Every150msAnswers1500msLate", 150, 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

// Presses of "上一页" and "下一页" in a quick mix, faster than the pages come: each one counts, in
// the order they came ("上一页" at page 1 does nothing), and the page asked for last is shown.
TEST_F(QuickInputTest, EveryPressOfEitherPagerLabelCountsInOrder) {
    constexpr int press_interval_ms = 40;
    constexpr int answer_delay_ms = 600;
    using Press = void (*)();
    const Press previous = app::handle_previous_page_press;
    const Press next = app::handle_next_page_press;
    // 1 → 1, 2, 3, 4, 5, 4, 5, 4, 3
    const Press presses[] = {previous, next, next, next, next, previous, next, previous, previous};
    constexpr int last_index = 2;

    app::handle_category_history_click();
    ASSERT_TRUE(wait_for_page(app::genre_history, 0));
    for (int index = 1; index <= 4; ++index) {
        sites().script(genre_page_address(index, app::genre_history),
                       Script::delayed(answer_delay_ms));
    }
    int at = 0;
    for (const Press press : presses) {
        QTimer::singleShot(++at * press_interval_ms, press);
    }
    const std::string last_page = std::to_string(last_index + 1);
    ASSERT_TRUE(wait_for_page(app::genre_history, last_index));
    ASSERT_TRUE(wait_for_quiet());
    EXPECT_EQ(w().page_number->text(), last_page);
    EXPECT_EQ(titles(), genre_titles(app::genre_history, last_index));
    EXPECT_EQ(w().results->count(), static_cast<int>(titles().size()));
    EXPECT_EQ(current_tab(), page(TabPage::tab_results));
    EXPECT_TRUE(messages().empty());
}

// The press comes before the genre worker has run: it pages through the genre just clicked.
TEST_F(QuickInputTest, APressRightAfterAGenreClickPagesThroughThatGenre) {
    app::handle_category_history_click();
    ASSERT_TRUE(wait_for_page(app::genre_history, 0));
    app::handle_category_scifi_click();
    app::handle_next_page_press();
    EXPECT_EQ(w().page_number->text(), "2");
    ASSERT_TRUE(wait_for_page(app::genre_scifi, 1));
    EXPECT_EQ(sites().count_requests(genre_page_address(1, app::genre_history)), 0);
    EXPECT_EQ(app::category_filter_suffix.get(), app::category_filter_for(app::genre_scifi));
}

// A genre click that arrives while a search or the back button is superseding a slow search:
// the genre, clicked last, is listed, and nothing of the handler before it ends its worker.
TEST_F(QuickInputTest, AGenreClickArrivingWhileASearchIsSupersededIsListed) {
    struct Case {
        const char* handler;
        void (*handle)();
    };
    const Case cases[] = {{"search button", app::handle_search_button_click},
                          {"back button", app::handle_back_click}};
    const app::Text slow_keyword = sites().book(featured::twin_a).title_gbk;
    const app::Text keyword = sites().book(featured::case_lower).title_gbk;
    constexpr int slow_ms = 3000;
    sites().script(app::keyword_search_address_a(slow_keyword), Script::delayed(slow_ms));
    sites().script(app::keyword_search_address_b(slow_keyword), Script::delayed(slow_ms));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        sites().forget_requests();
        w().keyword_box->setText(slow_keyword);
        app::handle_search_button_click();
        ASSERT_TRUE(wait_until([&] {
            return sites().count_requests(app::keyword_search_address_a(slow_keyword)) == 1 &&
                   sites().count_requests(app::keyword_search_address_b(slow_keyword)) == 1;
        }));

        w().keyword_box->setText(keyword);
        platform::gui::post_to_gui([] { app::handle_category_fantasy_click(); });
        c.handle();

        EXPECT_TRUE(wait_for_page(app::genre_fantasy, 0))
            << "page_state " << static_cast<int>(state()) << ", tab " << current_tab();
        ASSERT_TRUE(wait_for_quiet());
        EXPECT_EQ(state(), PageState::category_results_shown);
        EXPECT_EQ(current_tab(), page(TabPage::tab_results));
        EXPECT_EQ(titles(), genre_titles(app::genre_fantasy, 0));
        EXPECT_EQ(w().page_number->text(), "1");
        EXPECT_TRUE(w().next_page->isVisible());
        EXPECT_TRUE(messages().empty());
    }
}

}  // namespace
}  // namespace search_test
