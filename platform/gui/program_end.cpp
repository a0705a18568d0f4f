#include "platform/gui/program_end.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/marshal.h"
#include "platform/gui/marshal_control.h"
#include "platform/threads/workers.h"

namespace platform::gui {
namespace {

constexpr int worker_grace_ms = 1000;

std::mutex exit_state_lock;  // guards routines, exit_function, finished
std::vector<ExitRoutine> routines;
std::function<void(int)> exit_function;
bool finished = false;
std::condition_variable finished_changed;
std::atomic<bool> ending{false};

enum class Display { usable, maybe_gone };

// On the GUI thread (or the caller's when there is none): the end itself.
void finish_program(int exit_code, threads::Handle caller, Display display = Display::usable) {
    if (ending.exchange(true)) return;
    set_gui_accepting_calls(false);
    // Close what is open so that no window outlives the exit routines' release of the state.
    if (display == Display::usable && QApplication::instance() != nullptr &&
        threads::on_gui_thread()) {
        for (QWidget* widget : QApplication::topLevelWidgets()) widget->hide();
    }
    threads::stop_all_workers(worker_grace_ms, caller);
    std::vector<ExitRoutine> to_run;
    std::function<void(int)> exit_with;
    {
        std::lock_guard lock(exit_state_lock);
        to_run = routines;
        exit_with = exit_function;
    }
    for (ExitRoutine routine : to_run) routine();
    std::fflush(nullptr);
    if (!exit_with) std::_Exit(exit_code);
    exit_with(exit_code);
    {
        std::lock_guard lock(exit_state_lock);
        finished = true;
    }
    finished_changed.notify_all();
}

}  // namespace

void register_exit_routine(ExitRoutine routine) {
    if (routine == nullptr) return;
    std::lock_guard lock(exit_state_lock);
    if (std::find(routines.begin(), routines.end(), routine) == routines.end()) {
        routines.push_back(routine);
    }
}

void end_program(int exit_code) {
    const threads::Handle caller = threads::current_handle();
    if (threads::on_gui_thread() || !Application::exists() ||
        !post_to_gui_even_when_ending([exit_code, caller] { finish_program(exit_code, caller); })) {
        finish_program(exit_code, caller);
        return;
    }
    // The GUI thread ends the process; with a test's exit function we come back once it is done.
    std::unique_lock lock(exit_state_lock);
    finished_changed.wait(lock, [] { return finished; });
}

void end_program_inside_library_exit(int exit_code) {
    // An exit begun by the end itself (an exit routine's call into the platform): nothing may
    // run after it.
    if (ending.load()) {
        std::fflush(nullptr);
        std::_Exit(exit_code);
    }
    finish_program(exit_code, threads::current_handle(), Display::maybe_gone);
}

bool program_ending() {
    return ending.load();
}

void set_exit_function(std::function<void(int exit_code)> function) {
    std::lock_guard lock(exit_state_lock);
    exit_function = std::move(function);
}

void reset_program_end_for_tests() {
    {
        std::lock_guard lock(exit_state_lock);
        routines.clear();
        finished = false;
    }
    ending = false;
    set_gui_accepting_calls(Application::exists());
}

}  // namespace platform::gui
