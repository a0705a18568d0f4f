// What a book costs in memory while it downloads: a chapter page over its bound is refused and
// counted missing, and a book whose text passes its budget keeps the rest on disk and is still
// written whole.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>

#include "app/download/book_text.h"
#include "app/download/download_texts.h"
#include "app/download/memory_bounds.h"
#include "app/download/progress_text.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/data_list.h"
#include "platform/gui/window.h"
#include "tests/download/pipeline_fixture.h"

namespace app::download::testing {
namespace {

namespace fs = std::filesystem;
namespace featured = demo::featured;
namespace gui = platform::gui;

class BookMemoryTest : public PipelineTest {
  protected:
    void TearDown() override {
        PipelineTest::TearDown();
        set_held_text_budget_for_tests(0);
        set_spill_folders_for_tests({});
    }

    int entries(const fs::path& folder) {
        return static_cast<int>(std::distance(fs::directory_iterator(folder), {}));
    }

    // The chapters that the book file holds empty, when every other chapter is whole.
    std::optional<std::vector<int>> empty_chapters(const demo::Book& book) {
        const std::string file = read_file(desktop_file(book));
        std::vector<int> empty;
        std::size_t at = 0;
        for (int n = 1; n <= book.chapters; ++n) {
            const std::string whole = expected_file_piece(book, n, true);
            const std::string bare = expected_file_piece(book, n, false);
            if (file.compare(at, whole.size(), whole) == 0) {
                at += whole.size();
            } else if (file.compare(at, bare.size(), bare) == 0) {
                at += bare.size();
                empty.push_back(n);
            } else {
                return std::nullopt;
            }
        }
        if (at != file.size()) return std::nullopt;
        return empty;
    }

    // Bytes of chapter text in the book's buffers; on the writer's thread as it starts, when
    // every chapter is in.
    static std::size_t buffered_bytes() {
        std::size_t total = 0;
        const auto add = [&total](const gui::DataList* buffer) {
            if (!buffer) return;
            for (const Text& item : buffer->items()) total += item.size();
        };
        add(main_window()->remainder_buffer.get());
        for (int w = 1; w <= static_cast<int>(worker_count.load()); ++w) {
            add(gui::control<gui::DataList>(chapter_buffers[w]).get());
        }
        return total;
    }

    // Records buffered_bytes() when the writer starts on the row.
    void watch_buffers(int row) {
        buffered_ = 0;
        on_status([this, row](int changed, const Text& status) {
            if (changed == row && status == gbk::status_writing) buffered_ = buffered_bytes();
        });
    }

    std::atomic<std::size_t> buffered_{0};
};

// A chapter page one byte over the bound is refused (counted missing, empty in the file); one
// at the bound arrives. The padding lies outside the chapter's text.
TEST_F(BookMemoryTest, ChapterPageOverItsBoundIsCountedMissing) {
    const demo::Book& book = demo().book(featured::a_11);
    const std::string over = book.chapter_url(3);
    const std::string at_bound = book.chapter_url(5);
    demo().sites().set_script(
        [over, at_bound](const demo::HttpRequest& request, demo::HttpResponse answer) {
            const std::string address = "http://" + request.host + request.path;
            std::size_t size = 0;
            if (address == over) size = chapter_page_max_bytes + 1;
            if (address == at_bound) size = chapter_page_max_bytes;
            if (size > answer.body.size() + 7) {
                answer.body += "<!--" + std::string(size - answer.body.size() - 7, 'x') + "-->";
            }
            return answer;
        });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    EXPECT_EQ(last_status(1), final_status_text(1));
    EXPECT_EQ(read_file(desktop_file(book)), expected_file(book, {3}));
}

// Past its budget a book keeps its chapters on disk: the buffers never hold more than the
// budget, the book is whole, and the spill file leaves nothing behind.
TEST_F(BookMemoryTest, BookPastItsTextBudgetIsWrittenWhole) {
    for (int id : {featured::a_30, featured::b_30}) {
        const demo::Book& book = demo().book(id);
        const std::string expected = demo().sites().expected_book_file(book.id);
        const std::size_t budget = expected.size() / 4;
        const int row = main_window()->bookshelf->count() + 1;
        set_held_text_budget_for_tests(budget);
        watch_buffers(row);
        queue_book(book);
        ASSERT_TRUE(run_until_final(row));
        ASSERT_TRUE(run_until_idle());
        on_status({});
        EXPECT_EQ(last_status(row), Text(gbk::status_done));
        EXPECT_EQ(read_file(desktop_file(book)), expected);
        EXPECT_GT(buffered_.load(), 0u);
        EXPECT_LE(buffered_.load(), budget);
        EXPECT_EQ(held_text_bytes(), 0u);
    }
    EXPECT_EQ(entries(home().desktop()), 2);
}

// Without a place for the spill file (or a disk full), the chapters past the budget cannot be
// kept: they are counted missing, and the file holds them empty.
TEST_F(BookMemoryTest, ChaptersThatCannotBeSpilledAreCountedMissing) {
    const demo::Book& book = demo().book(featured::a_30);
    std::ofstream(home().path() / "a file") << "x";
    set_spill_folders_for_tests({home().path() / "a file" / "spill"});
    const std::size_t budget = demo().sites().expected_book_file(book.id).size() / 4;
    set_held_text_budget_for_tests(budget);
    watch_buffers(1);
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    on_status({});
    const std::optional<std::vector<int>> empty = empty_chapters(book);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->empty());
    EXPECT_EQ(last_status(1), final_status_text(static_cast<int>(empty->size())));
    EXPECT_LE(buffered_.load(), budget);
}

}  // namespace
}  // namespace app::download::testing
