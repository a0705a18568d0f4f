#pragma once
// Genre browsing and paging.

namespace app {

void handle_category_fantasy_click();
void handle_category_wuxia_click();
void handle_category_urban_click();
void handle_category_history_click();
void handle_category_online_games_click();
void handle_category_scifi_click();
void handle_next_page_press();

}  // namespace app
