/*
 * Side-bar hover handlers show one selection bar and choose a page from the current page state, so
 * a running or finished search or genre listing is shown again when its side button is entered.
 * The back button ends the current job and returns to the search or genre page the results came
 * from.
 */
#include "app/search/navigation.h"

#include "app/globals.h"
#include "app/main_window.h"
#include "app/search/results.h"
#include "app/search/search_jobs.h"

namespace app {

namespace {

enum SidebarBar { bar_bookshelf = 0, bar_search = 1, bar_category = 2, bar_about = 4 };

void show_page(TabPage page) {
    if (MainWindow* w = main_window()) w->tabs->setCurrentPage(static_cast<int>(page));
}

}  // namespace

// Only picture `bar` is shown. A bar index outside 0..sidebar_bar_count-1 hides them all, and a
// slot with no Picture control is skipped.
void show_selection_bar(int bar) {
    for (int k = 0; k < sidebar_bar_count; ++k) {
        if (auto picture = gui::control<gui::Picture>(sidebar_bars[k]))
            picture->setVisible(k == bar);
    }
}

void handle_side_bookshelf_hover() {
    show_selection_bar(bar_bookshelf);
    show_page(TabPage::tab_bookshelf);
}

void handle_side_search_hover() {
    show_selection_bar(bar_search);
    switch (current_page_state()) {
        case PageState::search_results_shown:
            show_page(TabPage::tab_results);
            break;
        case PageState::search_running:
            show_page(TabPage::tab_loading);
            break;
        default:
            show_page(TabPage::tab_search);
            break;
    }
}

void handle_side_category_hover() {
    show_selection_bar(bar_category);
    switch (current_page_state()) {
        case PageState::category_results_shown:
            show_page(TabPage::tab_results);
            break;
        case PageState::category_running:
            show_page(TabPage::tab_loading);
            break;
        default:
            show_page(TabPage::tab_categories);
            break;
    }
}

void handle_side_about_hover() {
    show_selection_bar(bar_about);
    show_page(TabPage::tab_about);
}

void handle_back_click() {
    // Going back abandons whatever still loads into the results, the genre worker among them;
    // they are asked to stop, not waited for (see search_jobs.h).
    begin_search_job();

    // The state is read before it is reset to idle. Any state but the two result states leaves the
    // current page showing.
    switch (current_page_state()) {
        case PageState::search_results_shown:
            show_page(TabPage::tab_search);
            break;
        case PageState::category_results_shown:
            show_page(TabPage::tab_categories);
            break;
        default:
            break;
    }
    set_page_state(PageState::idle);
    // This runs after begin_search_job, so append_result already refuses superseded workers and
    // they cannot refill the cleared set.
    clear_results();
}

}  // namespace app
