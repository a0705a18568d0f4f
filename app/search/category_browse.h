#pragma once
// Genre browsing and paging: six genre buttons, 70 result pages each, "下一页" for the next and
// "上一页" for the one before.

namespace app {

void handle_category_fantasy_click();
void handle_category_wuxia_click();
void handle_category_urban_click();
void handle_category_history_click();
void handle_category_online_games_click();
void handle_category_scifi_click();

// GUI thread: empties the results, shows the loading page and the pager at "1", and starts the
// genre worker; supersedes every earlier search, listing and page load.
void start_category_browse(int genre);
// Genre worker: sets the genre's filter and loads page 1.
void browse_category(int genre);
int browse_category_thread(int genre);
// Worker: fetches the page that "当前的页数" names (three fetches at most) and shows it.
void load_results_page();
int load_results_page_thread(int unused);
// "下一页" pressed: the next page, up to 70; supersedes an earlier page load.
void handle_next_page_press();
// "上一页" pressed: the page before, down to 1, fetched again; supersedes an earlier page load.
void handle_previous_page_press();

}  // namespace app
