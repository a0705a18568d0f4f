/*
 * Drives genre browsing on the search page through the app's click and press handlers, against
 * sites scripted by the SearchPageTest fixture. A test first triggers a genre click, then checks
 * the state shown at once (loading tab, running state, page label, pager), then waits for the
 * listing and compares the requests made and the titles shown. The pager is exercised both through
 * its handlers and through real mouse events on its labels. Other tests cover the clipboard, the
 * 1..70 page range, a service that never answers, and a listing that arrives while another tab is
 * on show.
 */
#include "app/search/category_browse.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/search/navigation.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "app/settings/site_settings.h"
#include "demo/catalogue.h"
#include "platform/gui/desktop.h"
#include "platform/gui/label.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;
using app::TabPage;

// Sends a press and then a release at (5, 5) inside the label's widget. sendEvent delivers each
// event before it returns, so the handler has run when this function returns. The release carries
// NoButton as the held buttons because none is down after it.
void press_left_button(const platform::gui::Label& label) {
    QWidget* widget = label.widget();
    const QPointF inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, widget->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, widget->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class CategoryBrowseTest : public SearchPageTest {
  protected:
    // True only once the state has reached category_results_shown and, after that, as many items
    // as result_count reports have appeared.
    bool wait_for_listing() {
        return wait_until(
                   [] { return app::current_page_state() == PageState::category_results_shown; }) &&
               wait_for_items(app::result_count());
    }
};

// Each click must show the loading tab and running state straight away, reset the page label to
// "1" and show all three pager labels. Once the listing arrives it must have fetched that genre's
// first page exactly once and set the genre's filter suffix.
TEST_F(CategoryBrowseTest, EachGenreAsksForItsFirstPageWithItsOwnFilter) {
    struct Case {
        void (*click)();
        int genre;
    };
    const Case cases[] = {
        {app::handle_category_fantasy_click, app::genre_fantasy},
        {app::handle_category_wuxia_click, app::genre_wuxia},
        {app::handle_category_urban_click, app::genre_urban},
        {app::handle_category_history_click, app::genre_history},
        {app::handle_category_online_games_click, app::genre_online_games},
        {app::handle_category_scifi_click, app::genre_scifi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre);
        // Requests from earlier cases are dropped so the count of 1 belongs to this click alone.
        sites().forget_requests();
        // "9" is set beforehand so the reset to "1" is visible.
        w().page_number->setText("9");
        c.click();
        EXPECT_EQ(current_tab(), page(TabPage::tab_loading));
        EXPECT_EQ(state(), PageState::category_running);
        EXPECT_EQ(w().page_number->text(), "1");
        EXPECT_TRUE(w().previous_page->isVisible());
        EXPECT_TRUE(w().page_number->isVisible());
        EXPECT_TRUE(w().next_page->isVisible());

        ASSERT_TRUE(wait_for_listing());
        EXPECT_EQ(sites().count_requests(genre_page_address(0, c.genre)), 1);
        EXPECT_EQ(current_tab(), page(TabPage::tab_results));
        EXPECT_EQ(titles(), genre_titles(c.genre, 0));
        EXPECT_EQ(app::category_filter_suffix.get(), app::category_filter_for(c.genre));
    }
    EXPECT_TRUE(messages().empty());
}

// What the user copied stays on the clipboard whatever a genre listing brings: a first page, a
// turned page, or nothing at all from an unreachable service.
TEST_F(CategoryBrowseTest, BrowsingLeavesTheClipboardAlone) {
    // The clipboard is filled before browsing, and the ASSERT makes sure the text really is there
    // before the cases run.
    const app::Text copied = gbk(u8"用户复制的书名");
    platform::gui::set_clipboard_text(copied);
    ASSERT_EQ(platform::gui::clipboard_text(), copied);
    struct Case {
        const char* name;
        std::function<void()> browse;
    };
    // The cases run in order on the same page: the history first page gives the pager a listing to
    // turn, and the last case leaves the scifi page unanswered.
    const Case cases[] = {
        {"first page", app::handle_category_history_click},
        {"next page", app::handle_next_page_press},
        {"previous page", app::handle_previous_page_press},
        {"unreachable service",
         [this] {
             // The scifi first page is scripted to bring nothing, which is how the unreachable
             // service is simulated.
             sites().script(genre_page_address(0, app::genre_scifi), Script::empty());
             app::handle_category_scifi_click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.browse();
        // All workers must have ended first, so the clipboard is read after the listing's work is
        // done.
        ASSERT_TRUE(all_workers_ended());
        EXPECT_EQ(state(), PageState::category_results_shown);
        EXPECT_EQ(platform::gui::clipboard_text(), copied);
    }
}

// 下一页 and 上一页 move the label by one within 1..70 and ask for that page (again).
TEST_F(CategoryBrowseTest, PagerMovesTheLabelAndAsksForThatPage) {
    app::handle_category_urban_click();
    ASSERT_TRUE(wait_for_listing());
    struct Case {
        void (*press)();
        const char* shown;
        const char* after;
        int requested_index;  // -1: nothing is asked for
    };
    // Moving from 70 with next, or from 1 with previous, leaves the label unchanged and asks for
    // nothing. Otherwise the index requested is the new label minus one: "1" moves to "2" and asks
    // for index 1, and "70" moves to "69" and asks for index 68.
    const Case cases[] = {
        {app::handle_next_page_press, "1", "2", 1},
        {app::handle_next_page_press, "69", "70", 69},
        {app::handle_next_page_press, "70", "70", -1},
        {app::handle_previous_page_press, "70", "69", 68},
        {app::handle_previous_page_press, "2", "1", 0},
        {app::handle_previous_page_press, "1", "1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.press == app::handle_next_page_press ? "next " : "previous ") +
                     c.shown);
        sites().forget_requests();
        w().page_number->setText(c.shown);
        c.press();
        EXPECT_EQ(w().page_number->text(), c.after);
        ASSERT_TRUE(all_workers_ended());
        if (c.requested_index < 0) {
            // With no move, no requested address may contain search_host_b; this is how the test
            // tells that no page was asked for.
            for (const std::string& address : sites().requested()) {
                EXPECT_EQ(address.find(app::settings::search_host_b), std::string::npos) << address;
            }
            continue;
        }
        EXPECT_EQ(sites().count_requests(genre_page_address(c.requested_index, app::genre_urban)),
                  1);
        EXPECT_EQ(titles(), genre_titles(app::genre_urban, c.requested_index));
        EXPECT_EQ(state(), PageState::category_results_shown);
        ASSERT_TRUE(wait_for_items(app::result_count()));
        // Ten items after a turn show that the new page replaced the old list instead of adding to
        // it.
        EXPECT_EQ(w().results->count(), 10) << "replaced, not added to";
        EXPECT_EQ(current_tab(), page(TabPage::tab_results));
    }
    EXPECT_TRUE(messages().empty());
}

// The label is pressed as a person presses it: a press of the mouse button on it.
TEST_F(CategoryBrowseTest, PressingThePagerLabelsTurnsThePages) {
    app::handle_category_history_click();
    ASSERT_TRUE(wait_for_listing());
    struct Case {
        // A pointer to a member of MainWindow lets one table drive both labels through
        // w().*c.label. The shown_index values 1, 2 and 1 expect the labels "2", "3" and "2".
        std::shared_ptr<platform::gui::Label> app::MainWindow::*label;
        int shown_index;
    };
    const Case cases[] = {{&app::MainWindow::next_page, 1},
                          {&app::MainWindow::next_page, 2},
                          {&app::MainWindow::previous_page, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown_index);
        press_left_button(*(w().*c.label));
        EXPECT_EQ(w().page_number->text(), std::to_string(c.shown_index + 1));
        // The titles and the state are polled together, since the page label changes at once but
        // the listing arrives later.
        ASSERT_TRUE(wait_until([&] {
            return titles() == genre_titles(app::genre_history, c.shown_index) &&
                   app::current_page_state() == PageState::category_results_shown;
        }));
    }
}

TEST_F(CategoryBrowseTest, AnUnreachableServiceGivesAnEmptyResultsPageAfterThreeFetches) {
    // The scifi first page never brings anything, so the browse ends only after the handler gives
    // up.
    sites().script(genre_page_address(0, app::genre_scifi), Script::empty());
    app::handle_category_scifi_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    // Exactly three fetches of that address are made before the empty results page is shown. The
    // label stays "1" and no message is shown to the user.
    EXPECT_EQ(sites().count_requests(genre_page_address(0, app::genre_scifi)), 3);
    EXPECT_EQ(current_tab(), page(TabPage::tab_results));
    EXPECT_EQ(w().results->count(), 0);
    EXPECT_EQ(w().page_number->text(), "1");
    EXPECT_TRUE(messages().empty());
}

TEST_F(CategoryBrowseTest, APageThatArrivesWhileAnotherPageIsShownLeavesThatPageOnShow) {
    // The first wuxia page is held back 300 ms, so the hover on the bookshelf side happens before
    // the listing arrives. The arriving listing must not take the tab back, and hovering the
    // category side then shows the results.
    sites().script(genre_page_address(0, app::genre_wuxia), Script::delayed(300));
    app::handle_category_wuxia_click();
    app::handle_side_bookshelf_hover();
    ASSERT_TRUE(wait_for_listing());
    EXPECT_EQ(current_tab(), page(TabPage::tab_bookshelf));
    app::handle_side_category_hover();
    EXPECT_EQ(current_tab(), page(TabPage::tab_results));
}

}  // namespace
}  // namespace search_test
