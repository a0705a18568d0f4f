/*
 * Shows a bookshelf row's status text and passes every change on to the test observer. The
 * observer is a single shared function guarded by its own mutex: set_status_observer replaces it,
 * and each status change copies it under that mutex before calling it.
 */
#include "app/download/book_status.h"

#include <mutex>

#include "app/globals.h"
#include "app/main_window.h"

namespace app::download {

namespace {

std::mutex observer_lock;  // guards observer
StatusObserver observer;

}  // namespace

void show_book_status(int row, const webaccess::Text& status) {
    if (MainWindow* w = main_window()) w->bookshelf->setPartText(row, 5, status);
    StatusObserver notify;
    {
        std::lock_guard lock(observer_lock);
        // The observer is copied and called after the lock is released, so a slow observer does
        // not hold up status changes from other threads, and an observer that calls
        // set_status_observer does not lock the mutex twice.
        notify = observer;
    }
    if (notify) notify(row, status);
}

void show_book_failed(int row, const webaccess::Text& status) {
    if (MainWindow* w = main_window()) {
        // Drawn full: an empty bar shows only its grey ground, whatever its colour.
        w->bookshelf->setPartColour(row, 4, failed_bar_colour);
        w->bookshelf->setPartValue(row, 4, 100);
    }
    show_book_status(row, status);
}

void show_current_book_status(const webaccess::Text& status) {
    show_book_status(queue_position + 1, status);
}

void set_status_observer(StatusObserver new_observer) {
    std::lock_guard lock(observer_lock);
    observer = std::move(new_observer);
}

}  // namespace app::download
