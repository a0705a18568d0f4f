#pragma once
// Keyword search on the two endpoints of the site-search service.

namespace app {

// "搜索" clicked: refuses an empty box, else shows the loading page and starts both endpoints.
void handle_search_button_click();

// One run of an endpoint on a worker; the keyword comes from "编辑框1". An empty page starts the
// endpoint again (three fetches in all), after which it counts as finished without results.
void search_site_a();
void search_site_b();
void search_site_a_thread();
void search_site_b_thread();
void search_site_a_retry_thread();
void search_site_b_retry_thread();

// Acts only for the endpoint that finished second (sites_finished 2): shows the results, or
// the search page and "没有搜到此书，换个姿势试试".
void finish_search(int sites_finished);

}  // namespace app
