#pragma once
// The side bar: each side button shows its selection bar and its page when the pointer enters.

namespace app {

void handle_side_bookshelf_hover();
void handle_side_search_hover();
void handle_side_category_hover();
void handle_side_about_hover();
void handle_back_click();

}  // namespace app
