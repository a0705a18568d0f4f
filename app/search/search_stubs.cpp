// Stand-ins until the search pages are written.
#include "app/search/category_browse.h"
#include "app/search/details_window.h"
#include "app/search/keyword_search.h"
#include "app/search/navigation.h"

namespace app {

// Returns at once and changes no control or state.
void handle_side_bookshelf_hover() {}
void handle_side_search_hover() {}
void handle_side_category_hover() {}
void handle_side_about_hover() {}
void handle_back_click() {}
void handle_search_button_click() {}
void handle_category_fantasy_click() {}
void handle_category_wuxia_click() {}
void handle_category_urban_click() {}
void handle_category_history_click() {}
void handle_category_online_games_click() {}
void handle_category_scifi_click() {}
void handle_next_page_press() {}
// Both arguments are ignored, so a click on any result item has no effect.
void handle_result_item_click(int, int) {}

}  // namespace app
