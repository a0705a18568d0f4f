#pragma once
// The details window of one result.

namespace app {

void handle_result_item_click(int item_index, int part_index);

}  // namespace app
