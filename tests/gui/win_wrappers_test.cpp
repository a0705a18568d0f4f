/*
 * Checks the webaccess wrappers: creating and ending threads by integer handle, moving a window by
 * top, left, height and width, masking a window by a colour key, and reading the cursor. The
 * handles create_thread returns are values that threads::join and threads::is_running accept.
 * Failure shows as a 0 return for a null function, an unknown or ended handle, a null or destroyed
 * window, or a negative size.
 */
#include "webaccess/win_wrappers.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QCursor>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <set>

#include "gui_test_util.h"
#include "platform/gui/label.h"
#include "platform/gui/window.h"

namespace gui = platform::gui;
namespace threads = platform::threads;

namespace {

// Shared with the worker threads: seen_parameters records each thread's parameter under seen_lock,
// and release lets record_parameter return.
std::mutex seen_lock;
std::multiset<int> seen_parameters;
std::atomic<bool> release{false};

// The thread stays alive until release is set or it is asked to stop, so both threads exist at
// once when their handles are compared.
int record_parameter(int parameter) {
    {
        std::lock_guard lock(seen_lock);
        seen_parameters.insert(parameter);
    }
    while (!release && threads::keep_going()) threads::wait_with_events(2);
    return 0;
}

// Runs until asked to stop, so terminate_thread is tested against a thread that heeds the stop
// request.
int honour_stop(int) {
    while (threads::keep_going()) threads::wait_with_events(5);
    return 0;
}

}  // namespace

TEST(WinWrappers, CreateThreadTwiceGivesTwoHandles) {
    release = false;
    int id = 0;
    const int a = webaccess::create_thread(record_parameter, 3, &id);
    // Started without a parameter, the thread receives 0, as the expected multiset {0, 3} shows.
    const int b = webaccess::create_thread(record_parameter);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    // The id out-parameter receives the same value as the returned handle.
    EXPECT_EQ(id, a);
    release = true;
    EXPECT_TRUE(threads::join(a));
    EXPECT_TRUE(threads::join(b));
    std::lock_guard lock(seen_lock);
    EXPECT_EQ(seen_parameters, (std::multiset<int>{0, 3}));
    EXPECT_EQ(webaccess::create_thread(nullptr), 0);
}

TEST(WinWrappers, TerminateThreadResults) {
    EXPECT_EQ(webaccess::terminate_thread(0), 0);
    const int handle = webaccess::create_thread(honour_stop, 1);
    // terminate_thread returns 1 for a thread it ended and 0 for handle 0, an ended handle or a
    // handle never issued.
    EXPECT_EQ(webaccess::terminate_thread(handle), 1);
    EXPECT_FALSE(threads::is_running(handle));
    EXPECT_EQ(webaccess::terminate_thread(handle), 0);  // already ended
    EXPECT_EQ(webaccess::terminate_thread(987654), 0);
}

TEST(WinWrappers, MoveWindowTakesTopLeftHeightWidthAndKeepsOmittedValues) {
    auto window = gui::Window::create("details", {100, 120, 512, 360});
    struct Case {
        std::optional<int> top, left, height, width;
        gui::Rect expected;
    };
    // Each case starts from the previous case's geometry, so an omitted value keeps what the case
    // before set. Rect reads x, y, width, height, so {20, 40} for top and left gives {40, 20,
    // ...}.
    const Case cases[] = {
        {{}, {}, {}, {}, {100, 120, 512, 360}},  // nothing given: unchanged
        {20, 40, {}, {}, {40, 20, 512, 360}},    // pointer at (300, 200)
        {0, {}, {}, {}, {40, 0, 512, 360}},      // a given 0 is a value
        {{}, 0, {}, {}, {0, 0, 512, 360}},
        {-30, -60, {}, {}, {-60, -30, 512, 360}},  // not clamped to the screen
        {{}, {}, 100, 200, {-60, -30, 200, 100}},  // height before width
    };
    for (const auto& c : cases) {
        EXPECT_NE(webaccess::move_window(window.get(), c.top, c.left, c.height, c.width), 0);
        EXPECT_EQ(window->frameGeometry(), c.expected);
    }
    // A negative height is refused with 0 and changes nothing.
    EXPECT_EQ(webaccess::move_window(window.get(), {}, {}, -1, {}), 0);
    EXPECT_EQ(webaccess::move_window(nullptr, 1, 1), 0);
    window->destroy();
    // The Window object still exists after destroy, but the call now fails.
    EXPECT_EQ(webaccess::move_window(window.get(), 1, 1), 0);
}

TEST(WinWrappers, ColourKeyMasksOutPureWhite) {
    auto window = gui::Window::create("details", {0, 0, 100, 60});
    QPalette palette = window->widget()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->widget()->setPalette(palette);
    window->widget()->setAutoFillBackground(true);
    auto dark = window->add<gui::Label>("dark", {10, 10, 30, 30});
    dark->setBackgroundColor(0x202020);
    // Pixels of exactly 0xFFFFFF drop out of the mask, while the label's 0x202020 stays in.
    webaccess::set_window_color_key(window.get(), 0xFFFFFF);
    const QRegion mask = window->widget()->mask();
    EXPECT_TRUE(mask.contains(QPoint(20, 20)));          // the dark label shows and takes the mouse
    EXPECT_FALSE(mask.contains(QPoint(80, 50)));         // white: transparent, clicks pass through
    webaccess::set_window_color_key(nullptr, 0xFFFFFF);  // no effect, no crash
    window->destroy();
}

TEST(WinWrappers, CursorPositionIsRead) {
    QCursor::setPos(300, 200);
    // The result is compared with what Qt reads back, not with the requested (300, 200), so the
    // test holds wherever the pointer actually lands.
    const auto point = webaccess::get_cursor_position();
    const QPoint qt_point = QCursor::pos();
    EXPECT_EQ(point.x, qt_point.x());
    EXPECT_EQ(point.y, qt_point.y());
}
