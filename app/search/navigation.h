#pragma once
// The side bar: each side button shows its selection bar and its page when the pointer enters;
// the back button of the results page returns to the search or genre page.

namespace app {

void handle_side_bookshelf_hover();
void handle_side_search_hover();
void handle_side_category_hover();
void handle_side_about_hover();
void handle_back_click();

// Shows selection bar `bar` (0..4) and hides the other four (also the settings hover's work).
void show_selection_bar(int bar);

}  // namespace app
