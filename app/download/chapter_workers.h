#pragma once
// The chapter workers of the book being downloaded: the remainder worker takes chapters 1..R
// into "小说内容", share worker w the w-th run of P chapters after them into chapter buffer w.
// Each chapter is fetched (with retries), cleaned by the book's family, kept in the worker's
// buffer (or spilled, see book_text.h) and only then counted in chapters_downloaded; a 300 ms
// pause follows every chapter.
#include <atomic>
#include <functional>

#include "platform/threads/workers.h"

#include "app/download/site_families.h"

namespace app {

void download_remainder_family_a();
void download_share_family_a(int worker);
void download_remainder_family_b();
void download_share_family_b(int worker);

void download_remainder_family_a_thread();
void download_share_family_a_thread(int worker);
void download_remainder_family_b_thread();
void download_share_family_b_thread(int worker);

}  // namespace app

namespace app::download {

inline constexpr int chapter_pause_ms = 300;

// Chapters of the current book that stayed empty after every attempt, or could not be kept (an
// empty item stands in their buffer). Reset when a book starts; read once the book is complete.
extern std::atomic<int> chapters_missing;

// Starts the remainder worker and share workers 1..worker_count of the family. The chapters of
// a worker that cannot be started are counted as downloaded and missing, so the book still
// completes.
void start_chapter_workers(SiteFamily family);

// Test hook: starts worker w (0 for the remainder worker) in place of start_worker_thread; a
// result of 0 means the thread could not be started. An empty function restores the default.
using WorkerStarter =
    std::function<platform::threads::Handle(int worker, std::function<void()> routine)>;
void set_worker_starter(WorkerStarter starter);

}  // namespace app::download
