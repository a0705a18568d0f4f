#pragma once
// The program's entry and end.

namespace app {

// Brings up the run time, the globals and the main window, runs the message loop; 0 at its end.
int program_entry();
void handle_main_window_destruction();

}  // namespace app
