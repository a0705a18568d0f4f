/*
 * Builds a main window for each test, records every status change the download code reports into a
 * locked list, and answers questions about that list. SetUp installs a status observer that
 * appends the change under changes_lock_ and then calls the test's hook outside the lock. The
 * run_until helpers pump events and tick the progress timer by hand until a condition holds. The
 * file helpers build the expected book bytes from the demo chapters so they can be compared with
 * what was written.
 */
#include "tests/download/pipeline_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/download/book_status.h"
#include "app/download/chapter_workers.h"
#include "app/download/download_texts.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_setup.h"
#include "demo/chapters.h"
#include "platform/gui/image_group.h"
#include "platform/gui/marshal.h"
#include "platform/text/codepage.h"
#include "platform/threads/workers.h"

namespace app::download::testing {

namespace {

// compare with position 0 cannot throw, and a text shorter than the prefix simply compares
// unequal.
bool starts_with(const Text& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Done and failed are matched as prefixes, so longer texts that begin with them still count as
// final; write_failed counts only as the whole text.
bool is_final_status(const Text& status) {
    return starts_with(status, gbk::status_done) || starts_with(status, gbk::status_failed) ||
           status == gbk::status_write_failed;
}

void PipelineTest::SetUp() {
    NetworkTest::SetUp();
    init_globals();
    build_main_window_for_tests();
    build_sidebar_and_buffers();
    shelf_cover_images->create(55, 74);
    set_status_observer([this](int row, const Text& status) {
        std::function<void(int, const Text&)> hook;
        {
            std::lock_guard lock(changes_lock_);
            changes_.push_back({row, status});
            // The hook is copied under the lock and called after it is released, so a hook may
            // call on_status or changes() without deadlocking.
            hook = hook_;
        }
        if (hook) hook(row, status);
    });
}

void PipelineTest::TearDown() {
    // All workers must end before the observer is cleared and the globals freed, so none reports a
    // status into torn-down state.
    EXPECT_TRUE(run_until_idle());
    set_status_observer({});
    set_worker_starter({});
    // The window stays: destroying the main window ends the program. The next test builds its
    // own.
    free_globals();
    NetworkTest::TearDown();
}

ShelfBook PipelineTest::shelf_book(const demo::Book& book) {
    ShelfBook shelf;
    shelf.title_caption = Text(gbk::title_label) + book.title_gbk;
    shelf.author_caption = platform::text::utf8_to_gbk("作者：" + book.author);
    shelf.book_url = book.book_url();
    return shelf;
}

void PipelineTest::queue_book(const demo::Book& book) {
    const ShelfBook shelf = shelf_book(book);
    platform::gui::run_on_gui([&shelf] { add_book_to_shelf(shelf); });
}

bool PipelineTest::run_until(const std::function<bool()>& done,
                             std::chrono::milliseconds timeout) {
    // The deadline is checked only once done() is false, so a condition met at the deadline still
    // returns true; each pass waits up to 5 ms for events.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::threads::wait_with_events(5);
        MainWindow* w = main_window();
        // The timer is ticked only while its period is positive, standing in for real timer ticks
        // while a download runs.
        if (w && w->progress_timer->period() > 0) w->progress_timer->tickNow();
    }
    return true;
}

bool PipelineTest::run_until_final(int row) {
    return run_until([&] { return is_final_status(last_status(row)); });
}

bool PipelineTest::run_until_idle() {
    return run_until([] { return platform::threads::running_worker_count() == 0; });
}

std::vector<StatusChange> PipelineTest::changes() const {
    std::lock_guard lock(changes_lock_);
    return changes_;
}

std::vector<Text> PipelineTest::statuses(int row) const {
    std::vector<Text> result;
    for (const StatusChange& change : changes()) {
        if (change.row != row) continue;
        Text status = change.status;
        // A run of progress texts, such as a 33.3% followed by a 66.7%, becomes one entry;
        // progress after another status adds a new entry.
        if (starts_with(status, gbk::status_progress_prefix)) {
            status = Text(gbk::status_progress_prefix);
            if (!result.empty() && result.back() == status) continue;
        }
        result.push_back(status);
    }
    return result;
}

Text PipelineTest::last_status(int row) const {
    const std::vector<StatusChange> all = changes();
    // The scan runs from the newest change; a row with no change yields an empty Text, which
    // is_final_status treats as not final.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->row == row) return it->status;
    }
    return {};
}

int PipelineTest::first_change(int row, const Text& status) const {
    const std::vector<StatusChange> all = changes();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].row == row && all[i].status == status) return static_cast<int>(i);
    }
    return -1;
}

int PipelineTest::count_changes(int row, const Text& status) const {
    const std::vector<StatusChange> all = changes();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const StatusChange& c) {
        return c.row == row && c.status == status;
    }));
}

// A hook call already under way keeps the copy it took.
void PipelineTest::on_status(std::function<void(int row, const Text& status)> hook) {
    std::lock_guard lock(changes_lock_);
    hook_ = std::move(hook);
}

std::filesystem::path PipelineTest::desktop_file(const demo::Book& book) {
    std::string name = book.title;
    for (char& c : name) {
        // A title such as "A:B/C" becomes the file name "A_B_C.txt".
        if (c == ':' || c == '/') c = '_';
    }
    return home().desktop() / (name + ".txt");
}

std::string PipelineTest::read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string PipelineTest::expected_file_piece(const demo::Book& book, int n, bool with_text) {
    const uint64_t seed = demo().sites().config().seed;
    // Each piece is the GBK title, two CRLFs, the text when present, and two more CRLFs, so a
    // missing chapter keeps its title with an empty body.
    std::string piece = platform::text::utf8_to_gbk(demo::chapter_title(seed, book, n));
    piece += "\r\n\r\n";
    if (with_text) piece += platform::text::utf8_to_gbk(demo::expected_chapter_text(seed, book, n));
    piece += "\r\n\r\n";
    return piece;
}

std::string PipelineTest::expected_file(const demo::Book& book, const std::vector<int>& missing) {
    std::string file;
    // Chapters are numbered from 1 to book.chapters, matching the 1-based missing list.
    for (int n = 1; n <= book.chapters; ++n) {
        const bool is_missing = std::find(missing.begin(), missing.end(), n) != missing.end();
        file += expected_file_piece(book, n, !is_missing);
    }
    return file;
}

int PipelineTest::requests_for(const std::string& address_without_scheme) {
    const auto urls = demo().sites().requested_urls();
    // Only exact matches of the scheme-less address are counted.
    return static_cast<int>(std::count(urls.begin(), urls.end(), address_without_scheme));
}

}  // namespace app::download::testing
