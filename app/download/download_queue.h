#pragma once
// The download queue's start decisions, each made under queue_lock: the queue is idle exactly
// when queue_position equals the number of queued books.
#include "webaccess/types.h"

namespace app::download {

// Appends a book address to "列表框1"; true when the queue was idle, so the caller starts it.
bool enqueue_book(const webaccess::Text& book_url);

// Moves past the book being downloaded; true when another book waits, which the caller starts.
bool advance_queue();

}  // namespace app::download
