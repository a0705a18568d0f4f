#pragma once
// The progress timer and the book-file writer.

namespace app {

void handle_progress_timer_tick();

}  // namespace app
