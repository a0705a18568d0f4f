/*
 * Drives the search page's sidebar hover handlers and its back-button handler, then checks which
 * tab page comes up, which sidebar bar picture is visible, and what becomes of page_state and the
 * results. Each case sets page_state directly with set_page_state and moves the tabs to a known
 * page. It then calls one handler and reads the tab, the bars and the state back through the
 * SearchPageTest fixture. A hover picks its page from page_state and leaves page_state unchanged.
 * The back button picks from page_state, leaves it idle, and empties the result set and list, but
 * leaves the pager text and the bars alone.
 */
#include "app/search/navigation.h"

#include <gtest/gtest.h>

#include "app/search/results.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;
using app::TabPage;

// One entry per ref in app::sidebar_bars, in that order; a ref whose Picture lookup comes back
// empty counts as hidden, so the vector's length never depends on which controls exist.
std::vector<bool> visible_bars() {
    std::vector<bool> bars;
    for (const app::ControlRef& ref : app::sidebar_bars) {
        auto bar = platform::gui::control<platform::gui::Picture>(ref);
        bars.push_back(bar && bar->isVisible());
    }
    return bars;
}

// For k = 2 this gives false, false, true, false, … of length sidebar_bar_count; k must be below
// that count, and the count must equal the size of sidebar_bars for the comparison with
// visible_bars to hold.
std::vector<bool> only_bar(int k) {
    std::vector<bool> bars(app::sidebar_bar_count, false);
    bars[static_cast<std::size_t>(k)] = true;
    return bars;
}

using NavigationTest = SearchPageTest;

TEST_F(NavigationTest, EachHoverShowsItsBarAndThePageThatPageStateCallsFor) {
    // The search hover shows results or loading only for the search states and tab_search
    // otherwise; the category hover mirrors it; bookshelf and about are checked in one state each.
    struct Case {
        void (*hover)();
        int bar;
        PageState state;
        TabPage shown;
    };
    const Case cases[] = {
        {app::handle_side_bookshelf_hover, 0, PageState::search_results_shown,
         TabPage::tab_bookshelf},
        {app::handle_side_about_hover, 4, PageState::category_running, TabPage::tab_about},
        {app::handle_side_search_hover, 1, PageState::idle, TabPage::tab_search},
        {app::handle_side_search_hover, 1, PageState::search_results_shown, TabPage::tab_results},
        {app::handle_side_search_hover, 1, PageState::search_running, TabPage::tab_loading},
        {app::handle_side_search_hover, 1, PageState::category_results_shown, TabPage::tab_search},
        {app::handle_side_search_hover, 1, PageState::category_running, TabPage::tab_search},
        {app::handle_side_category_hover, 2, PageState::idle, TabPage::tab_categories},
        {app::handle_side_category_hover, 2, PageState::category_results_shown,
         TabPage::tab_results},
        {app::handle_side_category_hover, 2, PageState::category_running, TabPage::tab_loading},
        {app::handle_side_category_hover, 2, PageState::search_results_shown,
         TabPage::tab_categories},
        {app::handle_side_category_hover, 2, PageState::search_running, TabPage::tab_categories},
    };
    for (const Case& c : cases) {
        // The trace carries only the state's integer, so failing cases that share a state are told
        // apart by their order in the table.
        SCOPED_TRACE(static_cast<int>(c.state));
        app::set_page_state(c.state);
        // No case expects tab_settings, so a hover that does not switch the tab fails instead of
        // passing by chance.
        w().tabs->setCurrentPage(page(TabPage::tab_settings));
        c.hover();
        EXPECT_EQ(current_tab(), page(c.shown));
        EXPECT_EQ(visible_bars(), only_bar(c.bar));
        EXPECT_EQ(state(), c.state) << "a hover never changes page_state";
    }
}

// Each hover hides the other bars as well as showing its own; otherwise the first three bars would
// still be on after this sequence.
TEST_F(NavigationTest, MovingOverAllButtonsLeavesOnlyTheLastBarVisible) {
    app::handle_side_search_hover();
    app::handle_side_category_hover();
    app::handle_side_about_hover();
    app::handle_side_bookshelf_hover();
    EXPECT_EQ(visible_bars(), only_bar(0));
}

TEST_F(NavigationTest, BackButtonReturnsByPageStateAndEmptiesTheResults) {
    struct Case {
        PageState state;
        TabPage shown;
    };
    const Case cases[] = {
        {PageState::search_results_shown, TabPage::tab_search},
        {PageState::category_results_shown, TabPage::tab_categories},
        {PageState::idle, TabPage::tab_results},
        {PageState::search_running, TabPage::tab_results},
        {PageState::category_running, TabPage::tab_results},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // The result goes into both the result set and the list, so both counts dropping to 0 show
        // the back button clears each.
        ASSERT_TRUE(app::append_result({"c", "b", "t", "i", "a", "l"}));
        w().results->addItem();
        // A pager value that the back button must keep.
        w().page_number->setText("7");
        app::handle_side_category_hover();  // bar 2, which the back button leaves as it is
        app::set_page_state(c.state);
        // The idle and running cases expect tab_results, where the tab already is, so for them the
        // check shows only that the tab did not move.
        w().tabs->setCurrentPage(page(TabPage::tab_results));

        app::handle_back_click();
        EXPECT_EQ(current_tab(), page(c.shown));
        // Every state, running ones included, ends idle.
        EXPECT_EQ(state(), PageState::idle);
        EXPECT_EQ(app::result_count(), 0);
        EXPECT_EQ(w().results->count(), 0);
        EXPECT_EQ(w().page_number->text(), "7");
        EXPECT_EQ(visible_bars(), only_bar(2));
    }
}

// Back leaves page_state idle, so the search hover falls to the idle row and shows tab_search, not
// tab_results.
TEST_F(NavigationTest, AfterTheBackButtonTheSearchHoverShowsTheSearchPage) {
    app::set_page_state(PageState::search_results_shown);
    app::handle_back_click();
    app::handle_side_search_hover();
    EXPECT_EQ(current_tab(), page(TabPage::tab_search));
}

}  // namespace
}  // namespace search_test
