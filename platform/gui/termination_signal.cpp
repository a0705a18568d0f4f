/*
 * Turns SIGTERM into end_program(0) on the GUI thread through a pipe. The handler only writes a
 * byte to the pipe. A QSocketNotifier on the read end fires in the GUI event loop, drains the pipe
 * and ends the program. The constructor sets up the pipe, notifier and global write end before
 * installing the handler. The destructor restores the previous handler before clearing the write
 * end and closing both ends.
 */
#include "platform/gui/termination_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/gui/program_end.h"

namespace platform::gui {
namespace {

// The pipe's write end, read by the handler; -1 while no watch exists.
std::atomic<int> signal_pipe_write{-1};
// A lock-free atomic keeps the handler's load async-signal-safe.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_termination_signal(int) {
    // write may change errno, and the interrupted code may still be reading it.
    const int saved_errno = errno;
    const int fd = signal_pipe_write.load();
    if (fd >= 0) {
        const char byte = 1;
        // The pipe is non-blocking, so when it is full the byte is dropped instead of the handler
        // blocking. Bytes already waiting wake the notifier anyway.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

}  // namespace

struct TerminationSignalWatch::Impl {
    int read_end = -1;
    int write_end = -1;
    struct sigaction previous {};
    bool installed = false;
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignalWatch::TerminationSignalWatch() : impl_(std::make_unique<Impl>()) {
    int ends[2];
    // If the pipe can't be made, no handler is installed and SIGTERM keeps its previous behaviour.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    impl_->read_end = ends[0];
    impl_->write_end = ends[1];
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->read_end, QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [read_end = ends[0]] {
        char bytes[16];
        // Reads until the non-blocking read returns 0 or -1. Several queued bytes then lead to one
        // end_program call.
        while (::read(read_end, bytes, sizeof bytes) > 0) {
        }
        end_program(0);
    });
    // Published before sigaction, so the installed handler always finds the pipe.
    signal_pipe_write = impl_->write_end;

    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    impl_->installed = ::sigaction(SIGTERM, &action, &impl_->previous) == 0;
}

TerminationSignalWatch::~TerminationSignalWatch() {
    if (impl_->installed) ::sigaction(SIGTERM, &impl_->previous, nullptr);
    signal_pipe_write = -1;
    impl_->notifier.reset();
    if (impl_->read_end >= 0) ::close(impl_->read_end);
    if (impl_->write_end >= 0) ::close(impl_->write_end);
}

}  // namespace platform::gui
