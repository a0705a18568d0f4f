// Holds a form window as the program holds its main window (an object of static storage), has
// closed another window before (as a details window is closed), and runs workers that change a
// control over and over, as chapter workers report their progress. Prints "ready" once the
// window shows and the workers run, and "exit routines ran" from its exit routine.
// display_loss_test.sh ends the display under it.
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/label.h"
#include "platform/gui/program_end.h"
#include "platform/gui/window.h"
#include "platform/threads/workers.h"

namespace gui = platform::gui;
namespace threads = platform::threads;

namespace {

constexpr int worker_count = 8;

std::shared_ptr<gui::Window> the_window;
std::atomic<long> changes{0};

void report_exit_routines() {
    std::puts("exit routines ran");
}

}  // namespace

int main() {
    gui::Application application;
    gui::register_exit_routine(report_exit_routines);
    the_window = gui::Window::create("display loss", {50, 50, 320, 120});
    const auto label = the_window->add<gui::Label>("progress", {10, 10, 300, 40});
    the_window->load();
    const auto closed = gui::Window::create("closed", {400, 50, 200, 100});
    closed->load();
    closed->destroy();

    for (int worker = 0; worker < worker_count; ++worker) {
        threads::start_worker_thread([label] {
            while (threads::keep_going()) {
                label->setText(std::to_string(++changes));
                threads::wait_with_events(1);
            }
        });
    }
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&ready] {
        if (changes.load() < worker_count || !the_window->isShown()) return;
        ready.stop();
        std::puts("ready");
        std::fflush(stdout);
    });
    ready.start(10);
    application.run();
    gui::end_program(0);
    return 0;
}
