#pragma once
// SIGTERM (a logout, a shutdown, `kill`) ends the program as closing its main window does:
// end_program(0) on the GUI thread, so the exit routines run and workers are asked to stop
// (a book file being written is dropped, the earlier one kept).
//
// The handler only writes a byte into a pipe (async-signal-safe); a socket notifier on the
// GUI thread reads it and ends the program. The handler is reset on delivery, so a second
// SIGTERM while the end hangs kills the process as usual.
#include <memory>

namespace platform::gui {

class TerminationSignalWatch {
  public:
    // Installs the handler; the previous one is restored at destruction. Make it on the GUI
    // thread once the QApplication exists.
    TerminationSignalWatch();
    ~TerminationSignalWatch();
    TerminationSignalWatch(const TerminationSignalWatch&) = delete;
    TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::gui
