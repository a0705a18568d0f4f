/*
 * Tests the details window that opens when a result item is clicked: each test puts demo books
 * into the result set, opens the window and checks its captions, cover, size, position and the
 * workers that fill in the chapter count, latest chapter and cover. with_window is the shared
 * path: it posts the body to the GUI thread before the click, the body runs once the window shows,
 * and the window is closed afterwards unless the body closed it. Several tests delay or hold back
 * demo responses so they can close the window mid-load and check that no worker outlives it or
 * writes into it.
 */
#include "app/search/details_window.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "app/search/results.h"
#include "demo/chapters.h"
#include "platform/gui/marshal.h"
#include "platform/threads/workers.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

namespace featured = demo::featured;
namespace threads = platform::threads;

class DetailsWindowTest : public SearchPageTest {
  protected:
    // Puts the demo book into the result set as result k (the next one).
    int add_book(int id, const app::Text& author_override = {}) {
        const demo::Book& book = sites().book(id);
        // An empty override means the book's own author, converted with gbk_of, goes into the
        // result.
        const app::Text author = author_override.empty() ? gbk_of(book.author) : author_override;
        EXPECT_TRUE(app::append_result({book.cover_url(), book.book_url(), book.title_gbk,
                                        gbk_of(book.intro), author, gbk(u8"——")}));
        // Items are numbered from 1, so the count after appending is the new item's index: the
        // first book added is item 1.
        return app::result_count();
    }

    // Opens the window of item k, runs body while it is shown, then closes it with "图形按钮1"
    // unless body closed it.
    void with_window(int k, const std::function<void(app::DetailsWindow&)>& body) {
        bool ran = false;
        // The task is posted before the click so it is already queued when the window opens. The
        // EXPECT_TRUE(ran) check below requires that handle_result_item_click returns only after
        // this task has run.
        platform::gui::post_to_gui([&] {
            ran = true;
            // Polls until the window object exists and reports itself shown, so the body never
            // sees a half-built window.
            const bool shown = wait_until([] {
                auto d = app::details_window();
                return d && d->window->isShown();
            });
            auto d = app::details_window();
            if (shown && d)
                body(*d);
            else
                ADD_FAILURE() << "the details window did not show";
            // The close runs only if the window is still open, so a body that closed it itself is
            // not closed a second time.
            if (app::details_window()) app::handle_details_close_click();
        });
        app::handle_result_item_click(k, 0);
        EXPECT_TRUE(ran);
        // After every opening the app must have let go of its window, whether the body or the
        // fallback closed it.
        EXPECT_EQ(app::details_window(), nullptr);
    }

    // Reports only that loading finished (the label left its loading text), not which count was
    // shown. Callers check the value themselves.
    static bool count_loaded(app::DetailsWindow& d) {
        return wait_until(
            [&] { return d.chapter_count_label->text() != gbk(u8"共章节数：正在加载中"); });
    }
};

TEST_F(DetailsWindowTest, ShowsTheResultsCaptionsCoverAndFamilyAChapterCount) {
    const demo::Book& book = sites().book(featured::a_30);
    // The author is overridden so the author caption is checked against a known value rather than
    // the demo's.
    const int k = add_book(featured::a_30, gbk(u8"某作者"));
    with_window(k, [&](app::DetailsWindow& d) {
        EXPECT_EQ(app::selected_result_index.load(), k);
        EXPECT_EQ(d.title_label->text(), gbk(u8"书名：") + book.title_gbk);
        EXPECT_EQ(d.author_label->text(), gbk(u8"作者：某作者"));
        // The latest chapter stays "——" here because the result was added with "——" as its latest
        // chapter.
        EXPECT_EQ(d.latest_chapter_label->text(), gbk(u8"最新章节：——"));
        EXPECT_EQ(d.intro_label->text(), gbk(u8"简介：") + gbk_of(book.intro));
        EXPECT_EQ(d.download_button->text(), gbk(u8"下载"));
        EXPECT_TRUE(wait_until([&] { return d.cover->hasPicture(); }));
        // The window is expected at a fixed 512 by 360 frame; the positioning test relies on the
        // same size.
        EXPECT_EQ(d.window->frameGeometry().width, 512);
        EXPECT_EQ(d.window->frameGeometry().height, 360);
        EXPECT_EQ(app::shown_book_url(), book.book_url());
        ASSERT_TRUE(count_loaded(d));
        EXPECT_EQ(d.chapter_count_label->text(), gbk(u8"共章节数：30"));
    });
}

TEST_F(DetailsWindowTest, ChapterCountsOfBothFamiliesAndTheBareLineFeedPage) {
    struct Case {
        int book;
        const char8_t* shown;
    };
    // One case per listing kind: two site families, a mirror, and a page the test expects to show
    // zero chapters.
    const Case cases[] = {
        {featured::a_11, u8"共章节数：11"},
        {featured::bare_lf_list, u8"共章节数：0"},
        {featured::b_30, u8"共章节数：30"},
        {featured::mirror_15, u8"共章节数：15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        const int k = add_book(c.book);
        with_window(k, [&](app::DetailsWindow& d) {
            ASSERT_TRUE(count_loaded(d));
            EXPECT_EQ(d.chapter_count_label->text(), gbk(c.shown));
        });
    }
}

TEST_F(DetailsWindowTest, AnAuthorAlreadyPrefixedIsShownUnchanged) {
    const int k = add_book(featured::author_prefixed);
    const app::Text author = gbk_of(sites().book(featured::author_prefixed).author);
    // rfind with position 0 succeeds only for a leading match, so this confirms the stored author
    // already starts with the prefix. The window must then not add it a second time.
    ASSERT_EQ(author.rfind(gbk(u8"作者："), 0), 0u);
    with_window(k, [&](app::DetailsWindow& d) { EXPECT_EQ(d.author_label->text(), author); });
}

TEST_F(DetailsWindowTest, ALanternBookShowsItsLatestChapterFromTheBookPage) {
    const demo::Book& book = sites().book(featured::lantern_11);
    const int k = add_book(featured::lantern_11);
    // The expected latest chapter is the title of chapter number book.chapters, the book's last
    // chapter.
    const app::Text latest =
        gbk_of(demo::chapter_title(sites().catalogue().seed(), book, book.chapters));
    with_window(k, [&](app::DetailsWindow& d) {
        ASSERT_TRUE(count_loaded(d));
        EXPECT_EQ(d.chapter_count_label->text(), gbk(u8"共章节数：11"));
        ASSERT_TRUE(
            wait_until([&] { return d.latest_chapter_label->text() != gbk(u8"最新章节：——"); }));
        EXPECT_EQ(d.latest_chapter_label->text(), gbk(u8"最新章节：") + latest);
    });
}

TEST_F(DetailsWindowTest, AnItemIndexOfZeroOpensNothing) {
    add_book(featured::a_11);
    // 7 is a marker: if the click on index 0 had selected anything, this value would have changed.
    app::selected_result_index = 7;
    app::handle_result_item_click(0, 0);
    EXPECT_EQ(app::selected_result_index.load(), 7);
    EXPECT_EQ(app::details_window(), nullptr);
}

TEST_F(DetailsWindowTest, ClosingBeforeTheCountArrivesLeavesNothingRunningAndNothingWritten) {
    constexpr int page_delay_ms = 600;
    const demo::Book& book = sites().book(featured::lantern_10);
    // A 600 ms delay on the book page keeps the count pending long enough to close the window
    // while it is still loading.
    sites().script(book.book_url(), Script::delayed(page_delay_ms));
    const int k = add_book(featured::lantern_10);
    // Holds a reference to the window so its labels can still be read after the app has let go of
    // it.
    std::shared_ptr<app::DetailsWindow> closed;
    with_window(k, [&](app::DetailsWindow& d) {
        closed = app::details_window();
        // Waits until the book page request has actually gone out, so the close happens
        // mid-request rather than before it.
        ASSERT_TRUE(wait_until([&] { return sites().count_requests(book.book_url()) == 1; }));
        EXPECT_EQ(d.chapter_count_label->text(), gbk(u8"共章节数：正在加载中"));
        app::handle_details_close_click();
        EXPECT_FALSE(d.window->exists());
        // Asked to stop, not waited for: the count worker ends once its request has aborted.
        EXPECT_TRUE(threads::join(app::chapter_count_thread_handle.load()));
        EXPECT_FALSE(threads::is_running(app::latest_chapter_thread_handle.load()));
    });
    EXPECT_TRUE(all_workers_ended());
    ASSERT_TRUE(closed);
    // The closed window still shows its loading texts, so neither lookup wrote into it after the
    // close.
    EXPECT_EQ(closed->chapter_count_label->text(), gbk(u8"共章节数：正在加载中"));
    EXPECT_EQ(closed->latest_chapter_label->text(), gbk(u8"最新章节：——"));
}

TEST_F(DetailsWindowTest, ClosingAtAnyMomentOfTheLookupsLeavesNothingRunning) {
    const demo::Book& book = sites().book(featured::lantern_50);
    const int k = add_book(featured::lantern_50);
    // The waits are spread from 0 to 40 ms so that closes land at different moments of the
    // lookups.
    for (int wait_ms : {0, 1, 3, 6, 10, 15, 25, 40}) {
        SCOPED_TRACE(wait_ms);
        with_window(k, [&](app::DetailsWindow&) { settle(wait_ms); });
        EXPECT_TRUE(wait_until([] { return threads::running_worker_count() == 0; }));
    }
    // At least one book page request shows the lookups had begun during at least one of the
    // openings.
    EXPECT_GE(sites().count_requests(book.book_url()), 1);
}

TEST_F(DetailsWindowTest, TheWindowShowsItsTextsAtOnceAndTheCoverWhenItArrives) {
    const demo::Book& book = sites().book(featured::a_30);
    // Holding the cover back separates the texts, which must show at once, from the picture, which
    // shows only once the cover arrives.
    sites().script(book.cover_url(), Script::held_back());
    const int k = add_book(featured::a_30);
    with_window(k, [&](app::DetailsWindow& d) {
        EXPECT_EQ(d.title_label->text(), gbk(u8"书名：") + book.title_gbk);
        EXPECT_EQ(d.intro_label->text(), gbk(u8"简介：") + gbk_of(book.intro));
        ASSERT_TRUE(wait_until([&] { return sites().count_requests(book.cover_url()) == 1; }));
        EXPECT_FALSE(d.cover->hasPicture()) << "the cover is still on its way";

        sites().release(book.cover_url());
        ASSERT_TRUE(wait_until([&] { return d.cover->hasPicture(); }));
        // The shown picture must be exactly the demo cover's served bytes.
        EXPECT_EQ(d.cover->picture(), sites().demo_body(book.cover_url()));
    });
}

TEST_F(DetailsWindowTest, ClosingBeforeTheCoverArrivesEndsItsLoaderAtOnce) {
    const demo::Book& book = sites().book(featured::a_30);
    sites().script(book.cover_url(), Script::held_back());
    const int k = add_book(featured::a_30);
    std::shared_ptr<app::DetailsWindow> closed;
    with_window(k, [&](app::DetailsWindow& d) {
        closed = app::details_window();
        ASSERT_TRUE(wait_until([&] { return sites().count_requests(book.cover_url()) == 1; }));
        app::handle_details_close_click();
        EXPECT_FALSE(d.window->exists());
    });
    // Still held back: the loader ended because its request was aborted, so it has nothing to
    // write into the closed window.
    EXPECT_TRUE(wait_until([] { return threads::running_worker_count() == 0; }));
    // Releasing the cover after the loader ended must not make the closed window show it.
    sites().release(book.cover_url());
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->cover->hasPicture());
    // A single request shows the aborted loader did not retry.
    EXPECT_EQ(sites().count_requests(book.cover_url()), 1);
}

// A lookup of a closed window whose page arrives late (here one the test started for the
// window and lets go once the next window shows) must not reach the next window: that window's
// latest-chapter read, run after the late lookup, still shows its own book's latest chapter.
TEST_F(DetailsWindowTest, ALateLookupOfAClosedWindowNeverReachesTheNextWindow) {
    const demo::Book& late = sites().book(featured::lantern_10);
    const demo::Book& shown = sites().book(featured::lantern_11);
    // Builds the latest-chapter caption each window would show; the test needs the two books to
    // differ to tell them apart.
    const auto latest_of = [&](const demo::Book& book) {
        return gbk(u8"最新章节：") +
               gbk_of(demo::chapter_title(sites().catalogue().seed(), book, book.chapters));
    };
    ASSERT_NE(latest_of(late), latest_of(shown));
    // Holding the first book's page keeps both lookups of the first window pending past its close.
    sites().script(late.book_url(), Script::held_back());
    const int first = add_book(featured::lantern_10);
    const int next = add_book(featured::lantern_11);

    threads::Handle late_lookup = 0;
    std::shared_ptr<app::DetailsWindow> closed;  // released here, on the GUI thread
    with_window(first, [&](app::DetailsWindow&) {
        closed = app::details_window();
        ASSERT_TRUE(wait_until([&] { return sites().count_requests(late.book_url()) == 1; }));
        // A second count lookup, started by the test while the first window is shown, makes the
        // second request to the held page. This is the late lookup.
        late_lookup = threads::start_worker_thread([] { app::load_chapter_count(); });
        ASSERT_TRUE(wait_until([&] { return sites().count_requests(late.book_url()) == 2; }));
    });
    with_window(next, [&](app::DetailsWindow& d) {
        // The next window must first show its own latest chapter, so any later change can only
        // come from the late lookup.
        ASSERT_TRUE(wait_until([&] { return d.latest_chapter_label->text() == latest_of(shown); }));
        // The held page is released only now, so the late lookup finishes while the next window is
        // open.
        sites().release(late.book_url());
        ASSERT_TRUE(threads::join(late_lookup));
        const threads::Handle reread =
            threads::start_worker_thread([] { app::show_latest_chapter(); });
        ASSERT_TRUE(threads::join(reread));
        EXPECT_EQ(d.latest_chapter_label->text(), latest_of(shown));
    });
    EXPECT_TRUE(all_workers_ended());
    // Dropped here, inside the test body, rather than at scope exit.
    closed.reset();
}

TEST_F(DetailsWindowTest, TheWindowOpensAtThePointerLessItsOffsetMovedOntoTheScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const int left = area.left(), top = area.top();
    const int right = left + area.width(), bottom = top + area.height();
    // The screen must be at least 600 by 400 so every case's pointer and expected place fit inside
    // it.
    ASSERT_GE(area.width(), 600);
    ASSERT_GE(area.height(), 400);
    QCursor::setPos(left + 300, top + 200);
    // Some platform plugins ignore setPos; without real pointer moves the positions below cannot
    // be checked.
    if (QCursor::pos() != QPoint(left + 300, top + 200)) {
        GTEST_SKIP() << "this platform plugin does not move the pointer";
    }

    struct Case {
        const char* where;
        QPoint pointer;
        QPoint place;
    };
    // The cases imply an offset of 260 by 180. For example, pointer (300,200) gives (40,20), and
    // pointer (10,5) gives (-250,-175), which is moved to the corner. At the bottom-right,
    // (right-261, bottom-181) would overflow by the 512 by 360 size, so the window is moved to
    // (right-512, bottom-360).
    const Case cases[] = {
        {"well inside", {left + 300, top + 200}, {left + 40, top + 20}},
        {"top-left corner", {left + 10, top + 5}, {left, top}},
        {"near the left edge", {left + 100, top + 300}, {left, top + 120}},
        {"near the top edge", {left + 400, top + 50}, {left + 140, top}},
        {"bottom-right corner", {right - 1, bottom - 1}, {right - 512, bottom - 360}},
    };
    const int k = add_book(featured::a_11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QCursor::setPos(c.pointer);
        with_window(k, [&](app::DetailsWindow& d) {
            EXPECT_EQ(d.window->frameGeometry(),
                      (platform::gui::Rect{c.place.x(), c.place.y(), 512, 360}));
            // The app records the pointer position it used for the placement.
            EXPECT_EQ(app::cursor_position.x, c.pointer.x());
            EXPECT_EQ(app::cursor_position.y, c.pointer.y());
        });
    }
}

TEST_F(DetailsWindowTest, EveryOpeningStartsFromTheForm) {
    const int k = add_book(featured::a_11);
    // Changing the button text in one opening must not carry over into the next, which expects the
    // original caption.
    with_window(k, [&](app::DetailsWindow& d) { d.download_button->setText(gbk(u8"已下载")); });
    with_window(
        k, [&](app::DetailsWindow& d) { EXPECT_EQ(d.download_button->text(), gbk(u8"下载")); });
}

}  // namespace
}  // namespace search_test
