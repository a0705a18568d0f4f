#pragma once
// The start of the book at queue_position: its page, its chapters, its plan and its workers.

namespace app {

// Runs on a worker thread. A book that has nothing to download (no page after every attempt,
// no site family, no chapter) shows "下载失败", one whose chapter list could not be read to its
// end "下载失败，章节目录不全"; no file is written for either and the queue moves on.
void start_book_download();
void start_book_download_thread();

}  // namespace app
