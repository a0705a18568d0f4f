#pragma once
// Keyword search on the two endpoints of the site-search service.

namespace app {

void handle_search_button_click();

}  // namespace app
