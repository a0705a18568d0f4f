#include "app/download/bookshelf.h"

#include <mutex>

#include "app/download/book_status.h"
#include "app/download/download_queue.h"
#include "app/download/download_start.h"
#include "app/download/download_texts.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/image_group.h"
#include "platform/threads/workers.h"

namespace app {

void add_book_to_shelf(const ShelfBook& book) {
    MainWindow* w = main_window();
    if (!w) return;
    if (w->hint->isVisible()) {
        w->hint->setVisible(false);
        w->bookshelf->setVisible(true);
    }
    gui::IconList& shelf = *w->bookshelf;
    const int row = shelf.addItem();
    int cover = -1;
    if (shelf_cover_images) cover = shelf_cover_images->handle(shelf_cover_images->load(book.cover));
    shelf.setPartValue(row, 1, cover);
    shelf.setPartText(row, 2, book.title_caption);
    shelf.setPartText(row, 3, book.author_caption);
    shelf.setPartValue(row, 4, 0);
    download::show_book_status(row, Text(download::gbk::status_waiting));
    shelf.refresh();
    if (download::enqueue_book(book.book_url)) {
        platform::threads::start_worker_thread(start_book_download_thread);
    }
}

}  // namespace app
