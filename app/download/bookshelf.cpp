#include "app/download/bookshelf.h"

#include <mutex>

#include "app/download/book_status.h"
#include "app/download/download_queue.h"
#include "app/download/download_start.h"
#include "app/download/download_texts.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/image_group.h"
#include "platform/gui/marshal.h"
#include "platform/threads/workers.h"

namespace app {

namespace {

// The row's cover is decoded and scaled on a worker (a large cover takes a while and much
// memory to decode) and handed to the GUI thread when ready, which stores it in
// shelf_cover_images and shows it in the row. Dropped when the bookshelf is gone by then.
void load_shelf_cover(const webaccess::Bytes& bytes, const std::shared_ptr<gui::IconList>& shelf,
                      int row, int width, int height) {
    if (bytes.empty()) return;
    platform::threads::start_worker_thread([bytes, row, width, height, shelf] {
        const QImage cover = gui::ImageGroup::scale(bytes, width, height);
        if (cover.isNull()) return;  // no image: the row stays without a cover
        gui::run_on_gui([&] {
            MainWindow* w = main_window();
            if (!w || w->bookshelf != shelf || !shelf_cover_images) return;
            shelf->setPartValue(row, 1,
                                shelf_cover_images->handle(shelf_cover_images->store(cover)));
        });
    });
}

}  // namespace

ShelfCoverSetter add_book_to_shelf(const ShelfBook& book) {
    MainWindow* w = main_window();
    if (!w) return [](const webaccess::Bytes&) {};
    if (w->hint->isVisible()) {
        w->hint->setVisible(false);
        w->bookshelf->setVisible(true);
    }
    gui::IconList& shelf = *w->bookshelf;
    const int row = shelf.addItem();
    shelf.setPartValue(row, 1, -1);  // until its cover is decoded
    ShelfCoverSetter set_cover = [](const webaccess::Bytes&) {};
    if (shelf_cover_images && shelf_cover_images->created()) {
        set_cover = [shelf = w->bookshelf, row, width = shelf_cover_images->width(),
                     height = shelf_cover_images->height()](const webaccess::Bytes& cover) {
            load_shelf_cover(cover, shelf, row, width, height);
        };
    }
    set_cover(book.cover);
    shelf.setPartText(row, 2, book.title_caption);
    shelf.setPartText(row, 3, book.author_caption);
    shelf.setPartValue(row, 4, 0);
    download::show_book_status(row, Text(download::gbk::status_waiting));
    shelf.refresh();
    if (download::enqueue_book(book.book_url)) {
        platform::threads::start_worker_thread(start_book_download_thread);
    }
    return set_cover;
}

}  // namespace app
