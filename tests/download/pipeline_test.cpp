// The download pipeline end to end against the demo sites: bookshelf row, queue, start, chapter
// workers, progress ticks and the book file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "app/download/book_file.h"
#include "app/download/book_status.h"
#include "app/download/bookshelf.h"
#include "app/download/chapter_workers.h"
#include "app/download/download_texts.h"
#include "app/download/progress_text.h"
#include "app/download/progress_writer.h"
#include "app/download/worker_planning.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_setup.h"
#include "app/search/details_window.h"
#include "app/settings/download_folder.h"
#include "demo/chapters.h"
#include "platform/files/folders.h"
#include "platform/files/ini_profile.h"
#include "platform/files/paths.h"
#include "platform/gui/marshal.h"
#include "platform/gui/program_end.h"
#include "platform/net/runtime.h"
#include "platform/text/codepage.h"
#include "platform/threads/workers.h"
#include "tests/download/pipeline_fixture.h"

namespace app::download::testing {
namespace {

namespace fs = std::filesystem;
namespace featured = demo::featured;

const Text waiting(gbk::status_waiting);
const Text preparing(gbk::status_preparing);
const Text started(gbk::status_started);
const Text progress(gbk::status_progress_prefix);
const Text writing(gbk::status_writing);
const Text done(gbk::status_done);
const Text failed(gbk::status_failed);
const Text write_failed(gbk::status_write_failed);

std::string without_scheme(const std::string& url) {
    return url.rfind("http://", 0) == 0 ? url.substr(7) : url;
}

int entries(const fs::path& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), {}));
}

class BookDownload : public PipelineTest, public ::testing::WithParamInterface<int> {};

TEST_P(BookDownload, WritesTheExpectedBytesWithStatusesInOrder) {
    const demo::Book& book = demo().book(GetParam());
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    const std::vector<Text> expected_statuses = {waiting, preparing, started, progress, writing,
                                                 done};
    EXPECT_EQ(statuses(1), expected_statuses);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
    EXPECT_EQ(main_window()->bookshelf->partValue(1, 4), 100);
    EXPECT_EQ(entries(home().desktop()), 1);
    EXPECT_EQ(chapters_downloaded, 0);
    EXPECT_TRUE(platform::net::wait_until_idle_connections_closed(std::chrono::milliseconds(0)))
        << "the book's connections stay open after it ended";
}

INSTANTIATE_TEST_SUITE_P(
    BothFamilies, BookDownload,
    ::testing::Values(featured::a_10, featured::a_11, featured::a_30, featured::a_1500,
                      featured::b_10, featured::b_11, featured::b_30, featured::b_1500,
                      featured::a_utf8_header, featured::a_utf8_meta, featured::b_utf8_both,
                      featured::mirror_15, featured::lantern_11, featured::bare_lf_list,
                      featured::odd_title));

TEST_F(PipelineTest, ExpectedFileMatchesTheDemoLibrary) {
    const demo::Book& book = demo().book(featured::b_11);
    EXPECT_EQ(expected_file(book), demo().sites().expected_book_file(book.id));
}

// A book with nothing to download fails at once, without a file; the next queued book starts
// all the same.
enum class NothingToDownload { family_a_no_chapter, family_b_no_chapter, page_dropped, no_family };

std::string nothing_to_download_name(const ::testing::TestParamInfo<NothingToDownload>& info) {
    static const char* const names[] = {"FamilyANoChapter", "FamilyBNoChapter", "PageDropped",
                                        "NoFamily"};
    return names[static_cast<int>(info.param)];
}

class NothingToDownloadTest : public PipelineTest,
                              public ::testing::WithParamInterface<NothingToDownload> {};

TEST_P(NothingToDownloadTest, FailsWithoutFileAndTheQueueMovesOn) {
    ShelfBook shelf;
    switch (GetParam()) {
        case NothingToDownload::family_a_no_chapter:
            shelf = shelf_book(demo().book(featured::a_0));
            break;
        case NothingToDownload::family_b_no_chapter:
            shelf = shelf_book(demo().book(featured::b_0));
            break;
        case NothingToDownload::page_dropped:
            shelf = shelf_book(demo().book(featured::a_11));
            demo().sites().set_fault(shelf.book_url, demo::Fault::drop);
            break;
        case NothingToDownload::no_family:
            shelf = shelf_book(demo().book(featured::a_10));
            shelf.book_url = "http://elsewhere.test/book/1/";
            break;
    }
    const demo::Book& next = demo().book(featured::b_11);
    platform::gui::run_on_gui([&shelf] { add_book_to_shelf(shelf); });
    queue_book(next);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(statuses(1), (std::vector<Text>{waiting, preparing, failed}));
    EXPECT_EQ(main_window()->bookshelf->partColour(1, 4), failed_bar_colour);
    EXPECT_EQ(last_status(2), done);
    EXPECT_EQ(entries(home().desktop()), 1);
    EXPECT_EQ(read_file(desktop_file(next)), demo().sites().expected_book_file(next.id));
    const int page_requests = requests_for(without_scheme(shelf.book_url));
    switch (GetParam()) {
        case NothingToDownload::page_dropped:
            // Three attempts; the transport may retry a dropped connection once on its own.
            EXPECT_GE(page_requests, 3);
            EXPECT_LE(page_requests, 6);
            break;
        case NothingToDownload::no_family:
            EXPECT_EQ(page_requests, 0);
            break;
        default:
            EXPECT_EQ(page_requests, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingToDownloadTest,
                         ::testing::Values(NothingToDownload::family_a_no_chapter,
                                           NothingToDownload::family_b_no_chapter,
                                           NothingToDownload::page_dropped,
                                           NothingToDownload::no_family),
                         nothing_to_download_name);

TEST_F(PipelineTest, SecondBookWaitsForTheFirst) {
    const demo::Book& first = demo().book(featured::a_30);
    const demo::Book& second = demo().book(featured::b_11);
    queue_book(first);
    queue_book(second);
    EXPECT_EQ(main_window()->bookshelf->partText(2, 5), waiting);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    EXPECT_LT(first_change(1, done), first_change(2, preparing));
    EXPECT_EQ(statuses(2), (std::vector<Text>{waiting, preparing, started, progress, writing,
                                              done}));
    EXPECT_EQ(read_file(desktop_file(first)), demo().sites().expected_book_file(first.id));
    EXPECT_EQ(read_file(desktop_file(second)), demo().sites().expected_book_file(second.id));
    EXPECT_EQ(queue_position, 2);
}

TEST_F(PipelineTest, BookQueuedAfterTheQueueWentIdleStartsAtOnce) {
    const demo::Book& first = demo().book(featured::b_10);
    const demo::Book& second = demo().book(featured::a_11);
    queue_book(first);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    queue_book(second);
    ASSERT_TRUE(run_until_final(2));
    EXPECT_EQ(last_status(2), done);
    EXPECT_EQ(read_file(desktop_file(second)), demo().sites().expected_book_file(second.id));
}

// A book queued while the one before it is being written, or just as it is marked done,
// starts exactly once.
TEST_F(PipelineTest, BookQueuedDuringTheWriteStartsOnce) {
    for (const Text& moment : {writing, done}) {
        const int first_row = main_window()->bookshelf->count() + 1;
        const demo::Book& first = demo().book(featured::a_11);
        const demo::Book& second = demo().book(featured::b_10);
        const std::string second_page = without_scheme(second.book_url());
        const int page_requests = requests_for(second_page);
        std::atomic<bool> queued{false};
        on_status([&](int row, const Text& status) {
            if (row == first_row && status == moment && !queued.exchange(true)) {
                // On the writer's thread: the GUI thread queues the book meanwhile.
                platform::gui::run_on_gui([&] { add_book_to_shelf(shelf_book(second)); });
            }
        });
        queue_book(first);
        ASSERT_TRUE(run_until_final(first_row + 1));
        ASSERT_TRUE(run_until_idle());
        on_status({});
        EXPECT_TRUE(queued);
        EXPECT_EQ(count_changes(first_row + 1, preparing), 1);
        EXPECT_EQ(requests_for(second_page), page_requests + 1);
        EXPECT_EQ(last_status(first_row + 1), done);
        EXPECT_EQ(read_file(desktop_file(second)), demo().sites().expected_book_file(second.id));
        EXPECT_EQ(queue_position, first_row + 1);
    }
}

TEST_F(PipelineTest, ShortBookAfterLongOneHoldsOnlyItsOwnChapters) {
    const demo::Book& long_book = demo().book(featured::a_1500);
    const demo::Book& short_book = demo().book(featured::a_50);
    queue_book(long_book);
    queue_book(short_book);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(read_file(desktop_file(long_book)),
              demo().sites().expected_book_file(long_book.id));
    EXPECT_EQ(read_file(desktop_file(short_book)),
              demo().sites().expected_book_file(short_book.id));
    EXPECT_EQ(chapter_urls.size(), 50u);
    for (int w = 1; w <= 300; ++w) {
        EXPECT_EQ(gui::control<gui::DataList>(chapter_buffers[w])->count(), 0) << w;
    }
}

// Failed answers and dropped connections on the first attempts: every chapter still arrives.
TEST_F(PipelineTest, RetriedChaptersAllArrive) {
    const demo::Book& book = demo().book(featured::b_30);
    // Each fault answers a set number of requests and then lifts by itself.
    for (int n = 1; n <= book.chapters; n += 3) {
        demo().sites().set_fault(book.chapter_url(n), demo::Fault::empty_body, 2);
    }
    for (int n = 2; n <= book.chapters; n += 3) {
        demo().sites().set_fault(book.chapter_url(n), demo::Fault::drop, 1);
    }
    queue_book(book);
    const bool finished = run_until_final(1);
    ASSERT_TRUE(finished);
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
    EXPECT_EQ(requests_for(without_scheme(book.chapter_url(1))), 3);
    EXPECT_GE(requests_for(without_scheme(book.chapter_url(2))), 2);
}

// One answer in ten fails (an empty page or a dropped connection). Three attempts bring nearly
// every chapter in; whatever stays missing is named in the status and empty in the file.
class UnreliableSites : public PipelineTest {
protected:
    demo::SiteConfig demo_config() const override {
        demo::SiteConfig config;
        config.failure_rate = 0.05;
        config.drop_rate = 0.05;
        config.faults_on_chapters_only = true;
        return config;
    }
};

TEST_F(UnreliableSites, StatusNamesExactlyTheChaptersThatStayedEmpty) {
    const demo::Book& book = demo().book(featured::a_50);
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    const std::string file = read_file(desktop_file(book));
    std::vector<int> missing;
    std::size_t at = 0;
    for (int n = 1; n <= book.chapters; ++n) {
        const std::string whole = expected_file_piece(book, n, true);
        const std::string empty = expected_file_piece(book, n, false);
        if (file.compare(at, whole.size(), whole) == 0) {
            at += whole.size();
        } else {
            ASSERT_EQ(file.compare(at, empty.size(), empty), 0) << "chapter " << n;
            at += empty.size();
            missing.push_back(n);
        }
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(last_status(1), final_status_text(static_cast<int>(missing.size())));
    EXPECT_GT(demo().sites().request_count(), static_cast<std::size_t>(book.chapters + 1));
}

TEST_F(PipelineTest, ChapterThatAlwaysFailsIsCountedMissing) {
    const demo::Book& book = demo().book(featured::b_11);
    demo().sites().set_fault(book.chapter_url(3), demo::Fault::empty_body);
    demo().sites().set_fault(book.chapter_url(10), demo::Fault::drop);
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    EXPECT_EQ(last_status(1), final_status_text(2));
    EXPECT_EQ(read_file(desktop_file(book)), expected_file(book, {3, 10}));
    EXPECT_EQ(requests_for(without_scheme(book.chapter_url(3))), 3);
}

TEST_F(PipelineTest, ChapterPageWithoutBodyIsCountedMissing) {
    for (int id : {featured::missing_body_a, featured::missing_body_b}) {
        const demo::Book& book = demo().book(id);
        const int row = main_window()->bookshelf->count() + 1;
        queue_book(book);
        ASSERT_TRUE(run_until_final(row));
        ASSERT_TRUE(run_until_idle());
        EXPECT_EQ(last_status(row), final_status_text(1));
        EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
    }
}

TEST_F(PipelineTest, WorkerThatCannotStartHasItsChaptersCountedMissing) {
    const demo::Book& book = demo().book(featured::a_11);  // R 2, then 3, 3, 3
    set_worker_starter([](int worker, std::function<void()> routine) {
        if (worker == 2) return platform::threads::Handle(0);
        return platform::threads::start_worker_thread(std::move(routine));
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    EXPECT_EQ(last_status(1), final_status_text(3));
    EXPECT_EQ(read_file(desktop_file(book)), expected_file(book, {6, 7, 8}));
}

void store_download_folder(const Text& folder) {
    create_directory_path(platform::text::utf8_to_gbk("C:\\Novel reading\\缓存"));
    ASSERT_TRUE(platform::files::write_ini(settings_file_path(), settings_section(),
                                           settings_folder_key(), folder));
}

// A folder that cannot be made (a file stands in its way): the book is not written, and its
// row does not look like a finished one.
TEST_F(PipelineTest, UnwritableFolderFailsAndTheNextBookStarts) {
    std::ofstream(home().path() / "a file") << "x";
    const fs::path unmakeable = home().path() / "a file" / "books";
    store_download_folder(unmakeable.string());
    const demo::Book& first = demo().book(featured::a_10);
    const demo::Book& second = demo().book(featured::b_10);
    queue_book(first);
    queue_book(second);
    ASSERT_TRUE(run_until_final(2));
    EXPECT_EQ(statuses(1), (std::vector<Text>{waiting, preparing, started, progress, writing,
                                              write_failed}));
    EXPECT_EQ(count_changes(2, preparing), 1);
    EXPECT_EQ(last_status(2), write_failed);
    for (int row : {1, 2}) {
        EXPECT_EQ(main_window()->bookshelf->partColour(row, 4), failed_bar_colour) << row;
    }
    EXPECT_TRUE(fs::is_regular_file(home().path() / "a file"));
    EXPECT_EQ(entries(home().desktop()), 0);
}

// The chosen folder was removed (with its parent) after it was chosen: it is made again and
// the book written into it.
TEST_F(PipelineTest, RemovedDownloadFolderIsMadeAgain) {
    const fs::path chosen = home().path() / "removed" / "books";
    store_download_folder(chosen.string());
    const demo::Book& book = demo().book(featured::b_11);
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(chosen / desktop_file(book).filename()),
              demo().sites().expected_book_file(book.id));
    EXPECT_EQ(main_window()->bookshelf->partValue(1, 4), 100);
    EXPECT_NE(main_window()->bookshelf->partColour(1, 4), failed_bar_colour);
}

// A title whose name is longer than the file system takes: the book is written under the
// longest start of its title that fits, and the row ends as usual.
TEST_F(PipelineTest, LongTitleIsWrittenUnderAShortenedName) {
    const demo::Book& book = demo().book(featured::a_11);
    ShelfBook shelf = shelf_book(book);
    std::string long_title;
    for (int i = 0; i < 200; ++i) long_title += "\xD6\xD0";  // 中
    shelf.title_caption = Text(gbk::title_label) + long_title;
    platform::gui::run_on_gui([&shelf] { add_book_to_shelf(shelf); });
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(last_status(1), done);
    const std::size_t limit =
        platform::files::file_name_limit(platform::files::program_path(home().desktop()));
    std::string name;
    while (name.size() + std::string("中").size() + 4 <= limit) name += "中";
    EXPECT_EQ(read_file(home().desktop() / (name + ".txt")),
              demo().sites().expected_book_file(book.id));
    EXPECT_EQ(entries(home().desktop()), 1);
}

// Temporary files a killed run left in the download folder go before the next book is
// written; a file another running instance holds and files that are not the writer's stay.
TEST_F(PipelineTest, LeftoverPartsAreRemovedBeforeTheNextWrite) {
    const fs::path desktop = home().desktop();
    fs::create_directories(desktop);
    std::ofstream(desktop / ".novel-4000001-3.part") << "left by a killed run";
    std::ofstream(desktop / ".novel-notes.part") << "not ours";
    std::ofstream(desktop / "notes.txt") << "not ours";
    const fs::path held = desktop / ".novel-4000002-0.part";
    const int held_fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);  // as a running instance's writer holds it

    const demo::Book& book = demo().book(featured::b_10);
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
    EXPECT_FALSE(fs::exists(desktop / ".novel-4000001-3.part"));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_EQ(read_file(desktop / ".novel-notes.part"), "not ours");
    EXPECT_EQ(read_file(desktop / "notes.txt"), "not ours");
    EXPECT_EQ(entries(desktop), 4);
    ::close(held_fd);
}

// SIGTERM while the book is being written ends the program as its close button does: the exit
// routines run, the writer stops and drops its unfinished file, the earlier file stays whole.
std::atomic<int> exit_routine_runs{0};
void count_exit_routine() {
    ++exit_routine_runs;
}

TEST_F(PipelineTest, TerminationWhileWritingEndsTheProgramAndKeepsTheEarlierFile) {
    std::atomic<int> exit_code{-1};
    exit_routine_runs = 0;
    gui::reset_program_end_for_tests();
    gui::set_exit_function([&exit_code](int code) { exit_code = code; });
    gui::register_exit_routine(count_exit_routine);
    const demo::Book& book = demo().book(featured::a_30);
    std::ofstream(desktop_file(book), std::ios::binary) << "earlier";
    on_status([](int row, const Text& status) {
        if (row != 1 || status != writing) return;
        // On the writer's thread: the writer goes on once the end has asked it to stop.
        ::kill(::getpid(), SIGTERM);
        while (!platform::threads::stop_requested()) platform::threads::wait_with_events(20);
    });
    queue_book(book);
    const bool ended = run_until([&] { return exit_code >= 0; });
    const bool idle = run_until_idle();
    on_status({});
    gui::set_exit_function({});
    gui::reset_program_end_for_tests();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(idle);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(exit_routine_runs, 1);
    EXPECT_EQ(read_file(desktop_file(book)), "earlier");
    EXPECT_EQ(entries(home().desktop()), 1);
}

// The end of the program waits a second for the workers; a writer still inside fsync then (a
// large book on a slow disk) goes on after the exit routines have run. What it still reaches
// (the chapter buffers, the plan, the titles and addresses) is left to it: it empties every
// buffer it used, its book is whole, and it starts no further book.
std::atomic<bool> exit_routines_done{false};
void note_exit_routines_done() {
    // Relaxed: as in the program, nothing orders the exit routines before the late writer's
    // next steps, so ThreadSanitizer sees whatever the two share.
    exit_routines_done.store(true, std::memory_order_relaxed);
}

TEST_F(PipelineTest, WriterStillSyncingAtTheEndKeepsWhatItReaches) {
    std::atomic<int> exit_code{-1};
    std::atomic<bool> syncing{false};
    exit_routines_done = false;
    gui::reset_program_end_for_tests();
    gui::set_exit_function([&exit_code](int code) { exit_code = code; });
    gui::register_exit_routine(free_globals);
    gui::register_exit_routine(note_exit_routines_done);
    set_book_file_sync_for_tests([&syncing](int fd) {
        syncing = true;
        while (!exit_routines_done.load(std::memory_order_relaxed)) std::this_thread::yield();
        return ::fsync(fd);
    });
    const demo::Book& book = demo().book(featured::a_30);  // share workers 1 to 5
    const demo::Book& next = demo().book(featured::b_10);
    std::vector<std::shared_ptr<gui::DataList>> buffers;
    for (int w = 1; w <= 5; ++w) buffers.push_back(gui::control<gui::DataList>(chapter_buffers[w]));
    queue_book(book);
    queue_book(next);
    const bool in_sync = run_until([&] { return syncing.load(); });
    if (in_sync) gui::end_program(0);  // on the GUI thread, as the close button does
    exit_routines_done = true;         // lets the writer go on should the end not have come
    const bool idle = run_until_idle();
    set_book_file_sync_for_tests({});
    gui::set_exit_function({});
    gui::reset_program_end_for_tests();
    ASSERT_TRUE(in_sync);
    ASSERT_TRUE(idle);
    EXPECT_EQ(exit_code, 0);
    for (const auto& buffer : buffers) EXPECT_EQ(buffer->count(), 0);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
    EXPECT_EQ(first_change(2, preparing), -1);
    EXPECT_FALSE(fs::exists(desktop_file(next)));
}

TEST_F(PipelineTest, FolderChosenDuringADownloadAppliesToTheNextBook) {
    const fs::path before = home().path() / "before";
    const fs::path after = home().path() / "after";
    fs::create_directories(before);
    fs::create_directories(after);
    store_download_folder(before.string());
    const demo::Book& first = demo().book(featured::b_11);
    const demo::Book& second = demo().book(featured::a_11);
    on_status([&](int row, const Text& status) {
        if (row == 2 && status == started) {
            platform::gui::run_on_gui([&] { store_download_folder(after.string()); });
        }
    });
    queue_book(first);
    queue_book(second);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    on_status({});
    EXPECT_EQ(read_file(before / desktop_file(first).filename()),
              demo().sites().expected_book_file(first.id));
    EXPECT_EQ(read_file(after / desktop_file(second).filename()),
              demo().sites().expected_book_file(second.id));
    EXPECT_EQ(entries(before), 1);
    EXPECT_EQ(entries(after), 1);
}

// A chapter list the pattern could not read to its end (one crafted line after chapter 1,000
// drives it into the engine's limit) is no book: it fails without fetching a chapter or
// touching an earlier file, and the queue moves on.
TEST_F(PipelineTest, ChapterListReadOnlyInPartFailsWithoutFile) {
    const demo::Book& book = demo().book(featured::a_3000);
    const std::string page_address = without_scheme(book.book_url());
    demo().sites().set_script(
        [page_address](const demo::HttpRequest& request, demo::HttpResponse answer) {
            if (request.host + request.path != page_address) return answer;
            std::size_t at = answer.body.find("<ul class=\"chapterlist\">");
            for (int n = 1; n <= 1000 && at != std::string::npos; ++n) {
                at = answer.body.find("</li>\r\n", at + 1);
            }
            if (at != std::string::npos) {
                answer.body.insert(at + 7, "<li>href=\"" + std::string(5000, '"') + "\r\n");
            }
            return answer;
        });
    const std::string earlier = "an earlier copy of the book";
    { std::ofstream(desktop_file(book), std::ios::binary) << earlier; }
    const demo::Book& next = demo().book(featured::b_11);
    queue_book(book);
    queue_book(next);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(statuses(1),
              (std::vector<Text>{waiting, preparing, Text(gbk::status_list_incomplete)}));
    EXPECT_EQ(main_window()->bookshelf->partColour(1, 4), failed_bar_colour);
    EXPECT_EQ(requests_for(without_scheme(book.chapter_url(1))), 0);
    EXPECT_TRUE(read_file(desktop_file(book)) == earlier) << "the earlier copy was replaced";
    EXPECT_EQ(last_status(2), done);
    EXPECT_EQ(read_file(desktop_file(next)), demo().sites().expected_book_file(next.id));
}

TEST_F(PipelineTest, EarlierFileOfTheSameNameIsReplacedWhole) {
    const demo::Book& book = demo().book(featured::a_10);
    {
        std::ofstream(desktop_file(book), std::ios::binary) << std::string(1 << 20, 'x');
    }
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
}

// The details window's download button queues the book the window shows, with its cover, title
// and author, even when the result set is replaced while the window is open; a second click
// changes nothing.
TEST_F(PipelineTest, DownloadButtonQueuesTheShownBookOnce) {
    const demo::Book& book = demo().book(featured::b_11);
    const demo::Book& other = demo().book(featured::a_30);
    {
        std::lock_guard lock(result_set_lock);
        result_cover_urls.push_back(book.cover_url());
        result_book_urls.push_back(book.book_url());
        result_titles.push_back(book.title_gbk);
        result_intros.push_back("intro");
        result_authors.push_back(platform::text::utf8_to_gbk(book.author));
        result_latest_chapters.push_back("latest");
    }
    Text caption_after_clicks;
    std::function<void()> click_when_shown = [&] {
        const std::shared_ptr<DetailsWindow> d = details_window();
        // The cover arrives after the window shows; the shelf row takes it from the window.
        if (!d || !d->window->isShown() || d->book_url.empty() || !d->cover->hasPicture()) {
            platform::gui::post_to_gui(click_when_shown);
            return;
        }
        {
            std::lock_guard lock(result_set_lock);  // a new search replaced the results
            result_book_urls[0] = other.book_url();
        }
        d->download_button->click();
        d->download_button->click();
        caption_after_clicks = d->download_button->text();
        handle_details_close_click();
    };
    platform::gui::post_to_gui(click_when_shown);
    handle_result_item_click(1, 1);  // returns once the window is closed

    EXPECT_EQ(caption_after_clicks, gbk::button_downloaded);
    MainWindow& w = *main_window();
    ASSERT_EQ(w.bookshelf->count(), 1);
    EXPECT_FALSE(w.hint->isVisible());
    EXPECT_TRUE(w.bookshelf->isVisible());
    EXPECT_EQ(w.bookshelf->partText(1, 2), Text(gbk::title_label) + book.title_gbk);
    EXPECT_EQ(w.bookshelf->partText(1, 3),
              platform::text::utf8_to_gbk("作者：") + platform::text::utf8_to_gbk(book.author));
    EXPECT_TRUE(run_until([&] { return w.bookshelf->partHasImage(1, 1); }));  // from a worker
    EXPECT_EQ(w.download_queue->count(), 1);
    EXPECT_EQ(w.download_queue->item(0), book.book_url());
    ASSERT_TRUE(run_until_final(1));
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
}

// plan_workers leaves every value of the plan in the globals, so nothing of a longer book's plan
// carries over to a shorter one.
TEST(PlanWorkers, WritesTheWholePlanForEveryBook) {
    plan_workers(1501);
    EXPECT_EQ(worker_count, 300);
    EXPECT_EQ(remainder_chapters, 1);
    EXPECT_EQ(chapters_per_worker, 5);
    plan_workers(5);
    EXPECT_EQ(worker_count, 0);
    EXPECT_EQ(remainder_chapters, 5);
    EXPECT_EQ(chapters_per_worker, 5);
    plan_workers(0);
    EXPECT_EQ(worker_count, 0);
    EXPECT_EQ(remainder_chapters, 0);
    EXPECT_EQ(chapters_per_worker, 0);
}

// The tick by hand: the row's text and bar for a count, and nothing more until every chapter
// is in.
TEST_F(PipelineTest, TickShowsTheRowProgress) {
    MainWindow& w = *main_window();
    w.bookshelf->addItem();
    struct Case {
        int downloaded;
        double total;
        const char* shown;
        int bar;
    };
    const Case cases[] = {{1, 3, "33.3", 33}, {2, 3, "66.7", 67},   {1, 2, "50", 50},
                          {1, 16, "6.3", 6},  {1, 8, "12.5", 13},   {1, 3000, "0", 0}};
    w.progress_timer->setPeriod(1000);
    for (const Case& c : cases) {
        chapters_downloaded = c.downloaded;
        chapters_total = c.total;
        handle_progress_timer_tick();
        EXPECT_EQ(w.bookshelf->partText(1, 5), progress + c.shown + "%");
        EXPECT_EQ(w.bookshelf->partValue(1, 4), c.bar);
        EXPECT_EQ(w.progress_timer->period(), 1000);
        EXPECT_EQ(chapters_downloaded, c.downloaded);
    }
    w.progress_timer->setPeriod(0);
    chapters_downloaded = 0;
    chapters_total = 0;
}

}  // namespace
}  // namespace app::download::testing
