#pragma once
// The bookshelf page and the download queue behind it.
#include <functional>

#include "webaccess/types.h"

namespace app {

// What the details window shows of the book it was opened for.
struct ShelfBook {
    webaccess::Bytes cover;        // picture bytes of "图片框1"; empty when it shows none
    webaccess::Text title_caption;   // caption of "书名": "书名：" + title
    webaccess::Text author_caption;  // caption of "作者": "作者：" + author
    webaccess::Text book_url;        // taken when the window opened, never another result's
};

// Gives a row the cover that arrived after the row was added. Any thread; the bytes are decoded
// on a worker, and bytes that are no image (or none) leave the row without a cover.
using ShelfCoverSetter = std::function<void(const webaccess::Bytes& cover)>;

// GUI thread: adds the book's row ("等待下载") to the bookshelf, queues its address and starts
// the download when no other book is downloading. Returns the setter of the row's cover.
ShelfCoverSetter add_book_to_shelf(const ShelfBook& book);

}  // namespace app
