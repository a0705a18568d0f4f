#include "app/download/progress_writer.h"

#include <cmath>
#include <optional>

#include "app/download/book_file.h"
#include "app/download/book_status.h"
#include "app/download/book_text.h"
#include "app/download/chapter_fetch.h"
#include "app/download/chapter_workers.h"
#include "app/download/download_queue.h"
#include "app/download/download_start.h"
#include "app/download/download_texts.h"
#include "app/download/progress_text.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/settings/download_folder.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/gui/data_list.h"
#include "platform/gui/window.h"
#include "platform/text/codepage.h"
#include "platform/net/runtime.h"
#include "platform/threads/workers.h"

namespace app {

namespace {

namespace gui = platform::gui;

Text chapter_title(int chapter) {
    if (chapter < 1 || static_cast<std::size_t>(chapter) > chapter_titles.size()) return {};
    return chapter_titles[chapter - 1];
}

// Writes the chapters held by one buffer, chapter `first` onwards; a buffer shorter than its
// run (a worker that never started) gives those chapters empty texts. False once a write failed,
// a spilled chapter could not be read back or the writer was asked to stop (the program ends):
// the unfinished file is then dropped and an earlier file of the name stays.
bool write_buffer(download::BookFileWriter& file, const gui::DataList* buffer, int first,
                  int count) {
    for (int j = 0; j < count; ++j) {
        if (platform::threads::stop_requested()) return false;
        const std::optional<Text> text = download::chapter_text(first + j, buffer, j);
        if (!text || !file.write(download::chapter_piece(chapter_title(first + j), *text))) {
            return false;
        }
    }
    return true;
}

std::optional<download::WrittenBookFile> write_chapters(const std::filesystem::path& folder,
                                                        const download::BookToName& book) {
    MainWindow& w = *main_window();
    const int remainder = remainder_chapters;
    const int per_worker = chapters_per_worker;
    const int workers = static_cast<int>(worker_count.load());
    download::BookFileWriter file(
        download::book_file_path(folder, book.file_title, book.name_limit));
    bool whole = write_buffer(file, w.remainder_buffer.get(), 1, remainder);
    for (int worker = 1; whole && worker <= workers; ++worker) {
        const auto buffer = gui::control<gui::DataList>(chapter_buffers[worker]);
        whole = write_buffer(file, buffer.get(), remainder + (worker - 1) * per_worker + 1,
                             per_worker);
    }
    if (!whole) return std::nullopt;
    return download::commit_book_file(file, folder, book);
}

void clear_buffers() {
    download::end_book_text();
    MainWindow& w = *main_window();
    w.remainder_buffer->clear();
    const int workers = static_cast<int>(worker_count.load());
    for (int worker = 1; worker <= workers && worker <= chapter_buffer_slots; ++worker) {
        if (const auto buffer = gui::control<gui::DataList>(chapter_buffers[worker])) {
            buffer->clear();
        }
    }
}

void show_progress(MainWindow& w, int row, int downloaded, double total) {
    if (total == 0) return;  // a book without chapters shows no percentage
    // While the site refuses every chapter the row says so; the bar keeps its place.
    const bool waiting = downloaded < total && download::book_waits_for_site();
    download::show_book_status(row, waiting ? Text(download::gbk::status_waiting_for_site)
                                            : download::progress_status_text(downloaded, total));
    w.bookshelf->setPartValue(row, 4, download::progress_bar_value(downloaded, total));
}

}  // namespace

void handle_progress_timer_tick() {
    MainWindow* w = main_window();
    if (!w) return;
    const int downloaded = chapters_downloaded;
    const double total = chapters_total;
    const int row = queue_position + 1;
    show_progress(*w, row, downloaded, total);
    const int counted = chapters_downloaded;
    if (std::fabs(counted - total) > 1e-7) return;
    // The last chapters came in while the row was being updated: the book ends showing 100%.
    if (counted != downloaded) show_progress(*w, row, counted, total);
    w->progress_timer->setPeriod(0);
    chapters_downloaded = 0;
    if (platform::threads::start_worker_thread(write_book_file_thread) == 0) {
        // No writer thread now: keep the count and let the next tick try again.
        chapters_downloaded = counted;
        w->progress_timer->setPeriod(1000);
    }
}

void write_book_file() {
    MainWindow* w = main_window();
    if (!w) return;
    const int row = queue_position + 1;
    if (download::chapters_missing >= chapters_total) {
        // Not one chapter arrived (a book moved, a site that refused every page): a file of bare
        // titles would replace an earlier copy of the book with nothing.
        clear_buffers();
        download::show_book_failed(row, Text(download::gbk::status_failed));
    } else {
        download::show_book_status(row, Text(download::gbk::status_writing));

        const Text folder_text = download_folder();
        // A folder removed since it was chosen is made again; only when that fails is the book
        // lost.
        platform::files::create_folder_path(folder_text);
        const std::filesystem::path folder = platform::files::native_path(folder_text);
        download::remove_stale_book_parts(folder);
        download::BookToName book;
        book.file_title = download::book_file_title(w->bookshelf->partText(row, 2));
        book.author_caption = w->bookshelf->partText(row, 3);
        book.book_url = current_book_url.get();
        book.missing_chapters = download::chapters_missing;
        book.name_limit = platform::files::file_name_limit(folder_text);
        const std::optional<download::WrittenBookFile> written = write_chapters(folder, book);
        clear_buffers();

        if (written) {
            Text status = download::final_status_text(book.missing_chapters);
            // Kept an earlier file of its name: the row says where this one went.
            if (written->beside_earlier_file) {
                status += download::gbk::saved_as_infix;
                status += platform::text::utf8_to_gbk(written->path.filename().string());
            }
            download::show_book_status(row, status);
        } else {
            download::show_book_failed(row, Text(download::gbk::status_write_failed));
        }
    }
    platform::net::close_idle_connections();  // the book's workers are done with theirs
    // Asked to stop, the program is ending: no further book starts under the exit routines.
    if (download::advance_queue() && !platform::threads::stop_requested()) start_book_download();
}

void write_book_file_thread() { write_book_file(); }

}  // namespace app
