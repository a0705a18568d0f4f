#pragma once
// The result list "图标列表框EX1" and the covers of its items.
#include <vector>

namespace app {

// Adds one item per result, 50 ms apart; their covers are fetched by a few cover workers at a
// time, in item order. Runs on the worker of a search or genre page, after clear_results.
void fill_results_list();

// Loads the cover of item `item_index` (1-based) into its own slot of the cover images and shows
// it in the item; up to three attempts, stopping at the first that shows it.
void fetch_result_cover(int item_index);
int fetch_result_cover_thread(int item_index);

// For clear_results, which holds result_set_lock: drops the covers still waiting and hands over
// the cover workers started, to be stopped.
std::vector<int> take_cover_workers();

}  // namespace app
