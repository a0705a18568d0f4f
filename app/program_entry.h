#pragma once
// The program's entry and end.

namespace app {

// Brings up the run time, the globals and the main window and runs the message loop; 0 at its
// end. The program ends through end_program, which runs free_globals once on the GUI thread.
int program_entry();
// The main window is about to go: the program ends with exit code 0.
void handle_main_window_destruction();

}  // namespace app
