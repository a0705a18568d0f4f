#pragma once
// The connectivity and update checks run once at start, each on its own worker.

namespace app {

void check_connectivity();
void check_connectivity_thread();
void check_for_update();
void check_for_update_thread();

}  // namespace app
