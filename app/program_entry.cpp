#include "app/program_entry.h"

#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/application.h"
#include "platform/gui/program_end.h"
#include "platform/net/global_init.h"

namespace app {

int program_entry() {
    platform::net::global_init();
    platform::gui::Application application;
    init_globals();
    platform::gui::register_exit_routine(free_globals);
    MainWindow::load();
    application.run();
    platform::gui::end_program(0);
    return 0;
}

void handle_main_window_destruction() { platform::gui::end_program(0); }

}  // namespace app
