#pragma once
// A main window built for tests over the demo sites: globals, bookshelf, queue, 300 chapter
// buffers and the download folder on the test's own desktop. The progress timer is ticked by
// hand while a test waits; every status change is recorded.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/download/bookshelf.h"
#include "demo/catalogue.h"
#include "tests/support/network_test.h"
#include "webaccess/types.h"

namespace app::download::testing {

using webaccess::Text;

struct StatusChange {
    int row;
    Text status;
};

class PipelineTest : public test_support::NetworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Queues the book on the GUI thread as the details window's download button would.
    void queue_book(const demo::Book& book);
    static ShelfBook shelf_book(const demo::Book& book);

    // Pumps events and ticks the progress timer by hand until done() or the time is up.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Until row shows a final status (done, failed or not written).
    bool run_until_final(int row);
    // Until every worker thread has ended.
    bool run_until_idle();

    std::vector<StatusChange> changes() const;
    // The statuses of one row in order, progress texts ("已下载：") folded into one "已下载：".
    std::vector<Text> statuses(int row) const;
    Text last_status(int row) const;
    // Index in changes() of the first change of row to status, or -1.
    int first_change(int row, const Text& status) const;
    int count_changes(int row, const Text& status) const;

    // Called on the thread that made the change, after it is shown.
    void on_status(std::function<void(int row, const Text& status)> hook);

    std::filesystem::path desktop_file(const demo::Book& book);
    static std::string read_file(const std::filesystem::path& path);
    // The book file with the listed chapters (1-based) empty, as written when they are missing.
    std::string expected_file(const demo::Book& book, const std::vector<int>& missing = {});
    // The piece of chapter n in the book file, with its text or empty.
    std::string expected_file_piece(const demo::Book& book, int n, bool with_text);
    int requests_for(const std::string& address_without_scheme);

private:
    mutable std::mutex changes_lock_;  // guards changes_, hook_
    std::vector<StatusChange> changes_;
    std::function<void(int, const Text&)> hook_;
};

bool is_final_status(const Text& status);

}  // namespace app::download::testing
