#pragma once
// The start of the book at queue_position: its page, its chapters, its plan and its workers.

namespace app {

// Runs on a worker thread. A book that has nothing to download (no page after every attempt,
// no site family, no chapter) shows "下载失败" and the queue moves on to the next book.
void start_book_download();
void start_book_download_thread();

}  // namespace app
