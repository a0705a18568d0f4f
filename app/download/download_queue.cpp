/*
 * Decides under queue_lock when the download queue must start: when a book is added to an idle
 * queue, or when more books wait past the finished one.
 */
#include "app/download/download_queue.h"

#include <cmath>
#include <mutex>

#include "app/globals.h"
#include "app/main_window.h"

namespace app::download {

bool enqueue_book(const webaccess::Text& book_url) {
    MainWindow* w = main_window();
    if (!w) return false;
    std::lock_guard lock(queue_lock);
    const int count = w->download_queue->add(book_url);
    // The queue is idle when queue_position equals the new book's index, for example position 3
    // with four books.
    return std::fabs(static_cast<double>(queue_position.load()) - (count - 1)) <= 1e-7;
}

bool advance_queue() {
    MainWindow* w = main_window();
    if (!w) return false;
    std::lock_guard lock(queue_lock);
    const int next = queue_position.fetch_add(1) + 1;
    return next < w->download_queue->count();
}

}  // namespace app::download
