#include "platform/gui/library_exit.h"

#include <atomic>

#include "platform/gui/program_end.h"

namespace platform::gui {
namespace {

std::atomic<bool> watching{false};

// Destroyed when its thread calls exit() (or its thread function returns, which the GUI thread's
// does only through exit()), before any static object and atexit routine.
struct ExitSentry {
    ExitSentry() = default;
    ExitSentry(const ExitSentry&) = delete;
    ExitSentry& operator=(const ExitSentry&) = delete;
    ~ExitSentry() {
        if (watching.exchange(false)) end_program_inside_library_exit(library_exit_code);
    }
};

}  // namespace

LibraryExitWatch::LibraryExitWatch() {
    thread_local ExitSentry sentry;
    static_cast<void>(&sentry);
    watching = true;
}

LibraryExitWatch::~LibraryExitWatch() {
    watching = false;
}

}  // namespace platform::gui
