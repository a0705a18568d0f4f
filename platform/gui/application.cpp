/*
 * Owns the QApplication and the hooks that tie it to the rest of the run time. The constructor
 * builds Qt first, then sets the UTF-8 character type, the translations, the GUI-thread mark, the
 * event pump, the font substitutions and the dispatcher for calls from workers, and starts the
 * signal and display watches last. The destructor stops the watches and the acceptance of calls
 * before it drops the dispatcher, the windows and the QApplication. A shared flag answers
 * exists().
 */
#include "platform/gui/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTranslator>
#include <atomic>

#include "platform/gui/character_locale.h"
#include "platform/gui/fonts.h"
#include "platform/gui/library_exit.h"
#include "platform/gui/marshal.h"
#include "platform/gui/marshal_control.h"
#include "platform/gui/program_end.h"
#include "platform/gui/qt_translations.h"
#include "platform/gui/termination_signal.h"
#include "platform/gui/window_registry.h"
#include "platform/threads/workers.h"

namespace platform::gui {
namespace {

std::atomic<bool> application_exists{false};

// Handles the GUI thread's events for at most max_ms (0: what is waiting, then return).
void pump_gui_events(int max_ms) {
    // Without a QApplication there is no loop to pump, so the call returns at once.
    if (QCoreApplication::instance() == nullptr) return;
    if (max_ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(max_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

struct Application::Impl {
    // argc and argv live in Impl because QApplication keeps references to them for its whole life;
    // name is a writable array because argv needs char*.
    int argc = 1;
    char name[32] = "novel_downloader";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QTranslator> missing_qt_texts;
    std::unique_ptr<QTranslator> qt_texts;  // nullptr without Qt's catalogue: English
    std::unique_ptr<QObject> dispatcher;
    std::unique_ptr<TerminationSignalWatch> termination;
    std::unique_ptr<LibraryExitWatch> library_exit;
};

Application::Application() : impl_(std::make_unique<Impl>()) {
    impl_->app = std::make_unique<QApplication>(impl_->argc, impl_->argv);
    // QApplication has applied the environment's locale; window titles need UTF-8 under it.
    use_utf8_character_type();
    impl_->missing_qt_texts = install_missing_qt_texts();
    impl_->qt_texts = install_qt_translations(qt_chinese_translations_file());
    QApplication::setQuitOnLastWindowClosed(false);
    threads::mark_gui_thread();
    threads::set_event_pump(pump_gui_events);
    install_font_substitutions();
    impl_->dispatcher = make_gui_dispatcher();
    set_gui_dispatcher(impl_->dispatcher.get());
    // Calls are accepted only when the program is not already ending.
    set_gui_accepting_calls(!program_ending());
    impl_->termination = std::make_unique<TerminationSignalWatch>();
    impl_->library_exit = std::make_unique<LibraryExitWatch>();
    application_exists = true;
}

Application::~Application() {
    // Cleared first, so exists() is false through the whole teardown.
    application_exists = false;
    impl_->library_exit.reset();
    impl_->termination.reset();
    set_gui_accepting_calls(false);
    set_gui_dispatcher(nullptr);
    threads::set_event_pump(nullptr);
    delete_all_window_widgets();
    impl_->dispatcher.reset();
    impl_->qt_texts.reset();
    impl_->missing_qt_texts.reset();
    impl_->app.reset();
}

int Application::run() {
    return QApplication::exec();
}

void Application::quit(int code) {
    // Posting reaches the GUI thread's loop from any thread; on the GUI thread the loop is also
    // told to exit directly.
    post_to_gui([code] { QCoreApplication::exit(code); });
    if (threads::on_gui_thread()) QCoreApplication::exit(code);
}

bool Application::exists() {
    return application_exists.load();
}

}  // namespace platform::gui
