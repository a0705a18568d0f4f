#pragma once
// The Qt application object of the form run time.
//
// Create one Application on the main thread before any window: it makes the QApplication,
// marks the calling thread as the GUI thread, installs the event pump that waits on the GUI
// thread use, maps the form fonts onto installed CJK faces, has Qt's own texts in Chinese
// (qt_translations.h), starts accepting calls that workers hand over to the GUI thread, and lets
// SIGTERM (termination_signal.h) and the loss of the display (library_exit.h) end the program
// through its own end.
#include <memory>

namespace platform::gui {

class Application {
  public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the message loop until it is quit (the last window destroyed, or quit()).
    int run();
    static void quit(int code = 0);
    // True between the construction of the Application and the start of its end.
    static bool exists();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::gui
