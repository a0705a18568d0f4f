// Window placement as the details window uses it: move_window's optional values, and the place
// computed from the pointer. The main window on screens of several sizes and scales.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <fstream>
#include <optional>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/application.h"
#include "platform/gui/window.h"
#include "platform/threads/workers.h"
#include "tests/app/gui_fixture.h"
#include "tests/support/scoped_env.h"
#include "webaccess/win_wrappers.h"

namespace {

namespace gui = platform::gui;

// Each test gets a fresh details window at left 100, top 120, 520 by 360, which is destroyed
// afterwards.
class WindowPlacementTest : public app_test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The Rect order is left, top, width, height, as the MoveCase expectations show.
        window_ = gui::Window::create(app::gbk(u8"详情"), {100, 120, 520, 360});
        window_->load();
    }
    void TearDown() override {
        // The window is destroyed and released before the base TearDown, while the GUI fixture it
        // was created under still exists.
        window_->destroy();
        window_.reset();
        GuiTest::TearDown();
    }
    gui::Window* window() { return window_.get(); }

private:
    std::shared_ptr<gui::Window> window_;
};

struct MoveCase {
    const char* name;
    // These follow move_window's argument order (top, left, height, width), which differs from
    // Rect's order (left, top, width, height).
    std::optional<int> top, left, height, width;
    gui::Rect expected;
};

class MoveWindowTest : public WindowPlacementTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveWindowTest, OnlyOmittedValuesKeepTheWindowsOwn) {
    const MoveCase& c = GetParam();
    // A nonzero return from move_window means it succeeded.
    EXPECT_NE(webaccess::move_window(window(), c.top, c.left, c.height, c.width), 0);
    EXPECT_EQ(window()->frameGeometry(), c.expected);
}

// A given 0 is applied, not taken as omitted: GivenZeroTop moves only the top, to 0. In
// HeightBeforeWidth, 200 is the height and 300 the width, so the result is {100, 120, 300, 200}.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveWindowTest,
    ::testing::Values(
        MoveCase{"NothingGiven", {}, {}, {}, {}, {100, 120, 520, 360}},
        MoveCase{"GivenZeroTop", 0, {}, {}, {}, {100, 0, 520, 360}},
        MoveCase{"GivenZeroLeft", {}, 0, {}, {}, {0, 120, 520, 360}},
        MoveCase{"TopAndLeftKeepTheSize", 30, 40, {}, {}, {40, 30, 520, 360}},
        MoveCase{"HeightBeforeWidth", {}, {}, 200, 300, {100, 120, 300, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// The details window goes 260 pixels left of and 180 above the pointer, keeping its size.
gui::Rect place_under(gui::Window* window, webaccess::POINT pointer) {
    // Only top and left are passed, so the size stays the same. For example, a pointer at (300,
    // 200) gives top 20 and left 40.
    webaccess::move_window(window, pointer.y - 180, pointer.x - 260);
    return window->frameGeometry();
}

TEST_F(WindowPlacementTest, PointerAt300And200GivesLeft40AndTop20) {
    EXPECT_EQ(place_under(window(), {300, 200}), (gui::Rect{40, 20, 520, 360}));
}

TEST_F(WindowPlacementTest, NearTheTopLeftCornerThePlaceGoesNegative) {
    // Nothing is clamped: 10 − 260 = −250 and 5 − 180 = −175.
    EXPECT_EQ(place_under(window(), {10, 5}), (gui::Rect{-250, -175, 520, 360}));
}

TEST_F(WindowPlacementTest, ThePointerPositionIsReadThroughGetCursorPosition) {
    QCursor::setPos(300, 200);
    const webaccess::POINT pointer = webaccess::get_cursor_position();
    // Some platform plugins ignore setPos. The test skips in that case rather than placing the
    // window from a pointer position it did not set.
    if (pointer.x != 300 || pointer.y != 200) {
        GTEST_SKIP() << "this platform plugin does not move the pointer";
    }
    EXPECT_EQ(place_under(window(), pointer), (gui::Rect{40, 20, 520, 360}));
}

// ---------------------------------------------------------------------------------------------
// The main window opens at (50, 50) where it fits, else moved just enough onto its screen.

struct ScreenCase {
    const char* name;
    int width, height;  // in device pixels
    int dpi;            // 96 is scale 1
    gui::Rect expected;
};

class MainWindowScreenTest : public app_test::GuiTest,
                             public ::testing::WithParamInterface<ScreenCase> {
protected:
    // This fixture builds its own Application in SetUp, after writing the screen file.
    MainWindowScreenTest() : GuiTest(false) {}
    void SetUp() override {
        GuiTest::SetUp();
        // The offscreen platform takes its screens from a file.
        const ScreenCase& c = GetParam();
        // The file goes into the fixture's home directory.
        const std::filesystem::path config = home().path() / "screens.json";
        std::ofstream(config) << R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": )"
                              << c.width << R"(, "height": )" << c.height << R"(, "logicalDpi": )"
                              << c.dpi << R"(, "logicalBaseDpi": 96, "dpr": 1}]})";
        // These are set before the Application below is created, because the platform and its
        // screens are chosen then. QT_SCALE_FACTOR is cleared so that only the file's dpi sets the
        // scale.
        env_.set("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
        env_.unset("QT_SCALE_FACTOR");
        application_ = std::make_unique<gui::Application>();
        app::init_globals();
        start_demo();  // the start-up checks reach the network
    }
    void TearDown() override {
        // Workers started by the start-up checks are stopped, with a limit of 5000, and their
        // posted events are delivered before the Application is destroyed.
        platform::threads::stop_all_workers(5000);
        platform::threads::pump_events();
        application_.reset();
        GuiTest::TearDown();
    }

private:
    test_support::ScopedEnv env_;
    std::unique_ptr<gui::Application> application_;
};

TEST_P(MainWindowScreenTest, TheWindowLiesWhollyOnTheScreen) {
    const ScreenCase& c = GetParam();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // The available area is in logical pixels: device size × 96 / dpi. For example, 1920×1080 at
    // 192 dpi gives 960×540.
    ASSERT_EQ(area, QRect(0, 0, c.width * 96 / c.dpi, c.height * 96 / c.dpi));

    const app::MainWindow& w = app::MainWindow::load();
    EXPECT_TRUE(w.window->isShown());
    const gui::Rect frame = w.window->frameGeometry();
    EXPECT_EQ(frame, c.expected);
    // Containment is checked only when the window can fit. On 640×480 the 785×502 window is larger
    // than the screen and simply sits at (0, 0).
    if (frame.width <= area.width() && frame.height <= area.height()) {
        EXPECT_TRUE(area.contains(QRect(frame.left, frame.top, frame.width, frame.height)));
    }
    // The start-up checks that load started must finish before TearDown.
    EXPECT_TRUE(wait_for_workers());
}

// On 800×600, left 50 would end at 835, past 800, so the window moves to 800 − 785 = 15, while top
// 50 + 502 = 552 still fits. On the 960×540 logical area, left 50 fits, but the top moves to 540 −
// 502 = 38.
INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowScreenTest,
    ::testing::Values(ScreenCase{"Fits", 1280, 800, 96, {50, 50, 785, 502}},
                      ScreenCase{"Narrow800x600", 800, 600, 96, {15, 50, 785, 502}},
                      ScreenCase{"Scale2On1920x1080", 1920, 1080, 192, {50, 38, 785, 502}},
                      ScreenCase{"SmallerThanTheWindow", 640, 480, 96, {0, 0, 785, 502}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
