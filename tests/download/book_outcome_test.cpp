// How a book ends when nothing or not all of it arrived, and where two books of one title go.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/download/book_file_owner.h"
#include "app/download/book_status.h"
#include "app/download/download_texts.h"
#include "app/download/progress_text.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/gui/marshal.h"
#include "platform/text/codepage.h"
#include "tests/download/pipeline_fixture.h"

namespace app::download::testing {
namespace {

namespace fs = std::filesystem;
namespace featured = demo::featured;

const Text done(gbk::status_done);
const Text failed(gbk::status_failed);

// The files of the folder, without the record of book writers that a file system without
// extended attributes gets.
int entries(const fs::path& folder) {
    int found = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        found += entry.path().filename() != writer_record_name ? 1 : 0;
    }
    return found;
}

bool is_chapter_of(const demo::Book& book, const demo::HttpRequest& request) {
    for (int n = 1; n <= book.chapters; ++n) {
        if ("http://" + request.host + request.path == book.chapter_url(n) ||
            request.host + request.path == book.chapter_url(n)) {
            return true;
        }
    }
    return false;
}

enum class NothingArrives { every_chapter_not_found, every_chapter_over_the_cap };

std::string nothing_name(const ::testing::TestParamInfo<NothingArrives>& info) {
    return info.param == NothingArrives::every_chapter_not_found ? "EveryChapterNotFound"
                                                                 : "EveryChapterOverTheCap";
}

class NoChapterArrives : public PipelineTest,
                         public ::testing::WithParamInterface<NothingArrives> {};

// A book of which no chapter arrived (moved: 404 for all; every page over the chapter page
// bound) is a failed book: no file of bare titles replaces the earlier copy, the row shows
// "下载失败" with a red bar, and the queue moves on.
TEST_P(NoChapterArrives, FailsAndKeepsTheEarlierFile) {
    const bool not_found = GetParam() == NothingArrives::every_chapter_not_found;
    const demo::Book& book = demo().book(not_found ? featured::a_10 : featured::b_10);
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        if (!is_chapter_of(book, request)) return answer;
        if (not_found) {
            answer.status = 404;
        } else {
            answer.body.insert(answer.body.size() / 2, std::string(600 * 1024, ' '));
        }
        return answer;
    });
    const std::string earlier = "an earlier, whole copy of the book";
    { std::ofstream(desktop_file(book), std::ios::binary) << earlier; }
    const demo::Book& next = demo().book(featured::a_11);
    queue_book(book);
    queue_book(next);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(last_status(1), failed);
    EXPECT_EQ(count_changes(1, Text(gbk::status_writing)), 0);
    EXPECT_EQ(main_window()->bookshelf->partColour(1, 4), failed_bar_colour);
    EXPECT_EQ(main_window()->bookshelf->partValue(1, 4), 100);
    EXPECT_TRUE(read_file(desktop_file(book)) == earlier) << "the earlier copy was replaced";
    EXPECT_EQ(last_status(2), done);
    EXPECT_EQ(read_file(desktop_file(next)), demo().sites().expected_book_file(next.id));
    EXPECT_EQ(entries(home().desktop()), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoChapterArrives,
                         ::testing::Values(NothingArrives::every_chapter_not_found,
                                           NothingArrives::every_chapter_over_the_cap),
                         nothing_name);

// Two different books of one title (other author, other site) in one run: the later one gets
// the title with its author, the earlier one keeps the title's file. Downloading either again
// replaces its own file; a file of that title from an earlier run is replaced as ever.
TEST_F(PipelineTest, TwoBooksOfOneTitleKeepTheirOwnFiles) {
    const demo::Book& first = demo().book(featured::twin_a);
    const demo::Book& second = demo().book(featured::twin_b);
    ASSERT_EQ(first.title, second.title);
    ASSERT_NE(first.author, second.author);
    const fs::path title_file = desktop_file(first);
    const fs::path author_file =
        home().desktop() / (second.title + "（" + second.author + "）.txt");
    { std::ofstream(title_file, std::ios::binary) << "a file of an earlier run"; }

    const std::vector<const demo::Book*> queue = {&first, &second, &second, &first};
    for (const demo::Book* book : queue) queue_book(*book);
    ASSERT_TRUE(run_until_final(static_cast<int>(queue.size())));
    ASSERT_TRUE(run_until_idle());
    for (int row = 1; row <= static_cast<int>(queue.size()); ++row) {
        EXPECT_EQ(last_status(row), done) << row;
    }
    EXPECT_EQ(read_file(title_file), demo().sites().expected_book_file(first.id));
    EXPECT_EQ(read_file(author_file), demo().sites().expected_book_file(second.id));
    EXPECT_EQ(entries(home().desktop()), 2);
}

// A second book of one title whose author alone would fill the name limit is still written: the
// author gives way, the first book's file stays.
TEST_F(PipelineTest, SecondBookWithAnAuthorFillingTheNameIsWritten) {
    const demo::Book& first = demo().book(featured::twin_a);
    const demo::Book& second = demo().book(featured::twin_b);
    std::string long_author;
    for (int i = 0; i < 90; ++i) long_author += "墨";
    ShelfBook shelf = shelf_book(second);
    shelf.author_caption = platform::text::utf8_to_gbk("作者：" + long_author);
    queue_book(first);
    platform::gui::run_on_gui([&shelf] { add_book_to_shelf(shelf); });
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(last_status(2), done);
    EXPECT_EQ(read_file(desktop_file(first)), demo().sites().expected_book_file(first.id));
    // The name limit filled: the title, "（", as much of the author as fits, "）.txt".
    const std::size_t limit =
        platform::files::file_name_limit(platform::files::program_path(home().desktop()));
    const std::size_t author_room = limit - second.title.size() - 3 - 3 - 4;
    const fs::path second_file =
        home().desktop() /
        (second.title + "（" + long_author.substr(0, author_room / 3 * 3) + "）.txt");
    EXPECT_EQ(read_file(second_file), demo().sites().expected_book_file(second.id));
    EXPECT_EQ(entries(home().desktop()), 2);
}

// A book fetched again while one of its chapters is always refused never replaces the whole
// copy of the first download: that stays byte for byte, the new one goes beside it under a name
// that says what it lacks, and the row says so and where it went.
TEST_F(PipelineTest, BookWithAChapterMissingKeepsTheWholeCopy) {
    // The longest book of the demo's genres (they have up to 240 chapters).
    const demo::Book* longest = nullptr;
    for (const demo::Book& candidate : demo().sites().catalogue().books()) {
        if (candidate.chapters <= 240 && (!longest || candidate.chapters > longest->chapters)) {
            longest = &candidate;
        }
    }
    ASSERT_NE(longest, nullptr);
    const demo::Book& book = *longest;
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_EQ(last_status(1), done);
    const std::string whole = read_file(desktop_file(book));
    ASSERT_EQ(whole, demo().sites().expected_book_file(book.id));

    demo().sites().set_fault(book.chapter_url(7), demo::Fault::empty_body);
    queue_book(book);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    const std::string beside_name = book.title + "（缺1章）.txt";
    EXPECT_EQ(last_status(2), final_status_text(1) + Text(gbk::saved_as_infix) +
                                  platform::text::utf8_to_gbk(beside_name));
    EXPECT_TRUE(read_file(desktop_file(book)) == whole) << "the whole copy was replaced";
    EXPECT_EQ(read_file(home().desktop() / beside_name), expected_file(book, {7}));
    EXPECT_EQ(entries(home().desktop()), 2);
}

// Where the writer of a file is kept: on the file, or in the folder's record.
class OneTitleAcrossRuns : public PipelineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        set_book_file_attributes_refused_for_tests(GetParam());
    }
    void TearDown() override {
        PipelineTest::TearDown();
        set_book_file_attributes_refused_for_tests(false);
        forget_book_file_writers_for_tests();
    }
};

// Yesterday's book of a title is not replaced by another author's today: the writer of each file
// is kept with it, not in one run's memory; the same book still replaces its own file.
TEST_P(OneTitleAcrossRuns, EachBookKeepsItsOwnFile) {
    const demo::Book& first = demo().book(featured::twin_a);
    const demo::Book& second = demo().book(featured::twin_b);
    const fs::path title_file = desktop_file(first);
    const fs::path author_file =
        home().desktop() / (second.title + "（" + second.author + "）.txt");
    const std::vector<const demo::Book*> runs = {&first, &second, &first, &second};
    for (int row = 1; row <= static_cast<int>(runs.size()); ++row) {
        forget_book_file_writers_for_tests();  // each book in a run of its own
        queue_book(*runs[row - 1]);
        ASSERT_TRUE(run_until_final(row));
        ASSERT_TRUE(run_until_idle());
        EXPECT_EQ(last_status(row), done) << row;
    }
    EXPECT_EQ(read_file(title_file), demo().sites().expected_book_file(first.id));
    EXPECT_EQ(read_file(author_file), demo().sites().expected_book_file(second.id));
    EXPECT_EQ(entries(home().desktop()), 2);
}

INSTANTIATE_TEST_SUITE_P(Writers, OneTitleAcrossRuns, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InTheFolder" : "OnTheFile";
                         });

}  // namespace
}  // namespace app::download::testing
