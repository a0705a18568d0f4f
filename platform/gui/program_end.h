#pragma once
// How the program ends.
//
// end_program(code), from any thread, hands the end to the GUI thread, which asks every worker
// to stop (waiting a short while for them), runs the exit routines once each in registration
// order and ends the process with the code. Called on a worker it does not return (unless a
// test replaced the exit function).
#include <functional>

namespace platform::gui {

using ExitRoutine = void (*)();

// A routine already registered is not added again.
void register_exit_routine(ExitRoutine routine);
void end_program(int exit_code);
bool program_ending();
// The same end on the GUI thread while a library's exit() is under way on it (library_exit.h),
// touching no window: the display may be gone. Does not return (unless a test replaced the exit
// function).
void end_program_inside_library_exit(int exit_code);

// --- test hooks ------------------------------------------------------------------------------
// Replaces the final process exit (std::_Exit after flushing stdio). When the replacement
// returns, end_program returns to its caller after all (on a worker: once the GUI thread has
// finished the end).
void set_exit_function(std::function<void(int exit_code)> exit_function);
// Forgets the exit routines and the ending state, so that a test can end the program again.
void reset_program_end_for_tests();

}  // namespace platform::gui
