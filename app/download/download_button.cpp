// The details window's "超级按钮1": queues the shown book once per opening of the window.
#include "app/download/bookshelf.h"
#include "app/download/download_texts.h"
#include "app/search/details_window.h"

namespace app {

void handle_download_button_click() {
    const std::shared_ptr<DetailsWindow> details = details_window();
    if (!details) return;
    if (details->download_button->text() != download::gbk::button_download) return;
    details->download_button->setText(Text(download::gbk::button_downloaded));
    ShelfBook book;
    book.title_caption = details->title_label->text();
    book.author_caption = details->author_label->text();
    // Taken when the window opened: the result set may have been replaced since.
    book.book_url = details->book_url;
    // The cover may still be on its way: the row takes it whenever the window's loader has it.
    details->when_cover_known(add_book_to_shelf(book));
}

}  // namespace app
