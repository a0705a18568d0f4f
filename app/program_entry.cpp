#include "app/program_entry.h"

#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/application.h"
#include "platform/gui/program_end.h"
#include "platform/net/runtime.h"

namespace app {

int program_entry() {
    // libcurl's process set-up must come before the first worker starts.
    platform::net::global_init();
    platform::gui::Application application;
    init_globals();
    platform::gui::register_exit_routine(free_globals);
    MainWindow& window = MainWindow::load();
    if (window.window->exists() && !platform::gui::program_ending()) application.run();
    // A closed main window has ended the program already; this covers a loop quit otherwise.
    platform::gui::end_program(0);
    return 0;
}

void handle_main_window_destruction() { platform::gui::end_program(0); }

}  // namespace app
