#pragma once
// Qt's X11 platform calls exit(1) on the GUI thread when the display connection breaks (the X
// server ended, a remote display dropped), and Qt offers no way to handle that instead. That
// exit destroys the program's static objects, its main window among them, in the middle of the
// event loop and after some of Qt's own globals: the window's destructor then crashes inside Qt,
// and workers still run meanwhile.
//
// The watch turns an exit() made on the GUI thread while it exists into the program's own end,
// as SIGTERM's (workers asked to stop, exit routines, the process ended at once), before any
// static object goes: exit() destroys the calling thread's objects of thread storage first, and
// one of those is the watch's. The library's exit status cannot be read there; the end uses 1,
// the status Qt's X11 platform gives.

namespace platform::gui {

inline constexpr int library_exit_code = 1;

class LibraryExitWatch {
  public:
    // Make it on the GUI thread.
    LibraryExitWatch();
    ~LibraryExitWatch();
    LibraryExitWatch(const LibraryExitWatch&) = delete;
    LibraryExitWatch& operator=(const LibraryExitWatch&) = delete;
};

}  // namespace platform::gui
