#pragma once
// The progress timer "检测下载进度" and the book-file writer.

namespace app {

// GUI thread, once a second while a book downloads: shows the row's percentage and, once every
// chapter is counted, stops the timer and starts the writer. Constant work per tick.
void handle_progress_timer_tick();

// Writer thread: writes the book file from the chapter buffers in book order, empties the
// buffers, shows the final status and starts the next queued book. The file replaces an
// earlier one only when it was written whole, and only when it holds every chapter: a book with
// chapters missing goes beside an earlier file (see commit_book_file) and its row says where. A
// file that could not be written shows "写出失败"; a book of which no chapter arrived is
// "下载失败" and writes no file.
void write_book_file();
void write_book_file_thread();

}  // namespace app
