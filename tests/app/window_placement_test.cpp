// Window placement as the details window uses it: move_window's optional values, and the place
// computed from the pointer.
#include <QCursor>
#include <optional>

#include "app/gbk.h"
#include "platform/gui/window.h"
#include "tests/app/gui_fixture.h"
#include "webaccess/win_wrappers.h"

namespace {

namespace gui = platform::gui;

class WindowPlacementTest : public app_test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        window_ = gui::Window::create(app::gbk(u8"详情"), {100, 120, 520, 360});
        window_->load();
    }
    void TearDown() override {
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
    std::optional<int> top, left, height, width;
    gui::Rect expected;
};

class MoveWindowTest : public WindowPlacementTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveWindowTest, OnlyOmittedValuesKeepTheWindowsOwn) {
    const MoveCase& c = GetParam();
    EXPECT_NE(webaccess::move_window(window(), c.top, c.left, c.height, c.width), 0);
    EXPECT_EQ(window()->frameGeometry(), c.expected);
}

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
    webaccess::move_window(window, pointer.y - 180, pointer.x - 260);
    return window->frameGeometry();
}

TEST_F(WindowPlacementTest, PointerAt300And200GivesLeft40AndTop20) {
    EXPECT_EQ(place_under(window(), {300, 200}), (gui::Rect{40, 20, 520, 360}));
}

TEST_F(WindowPlacementTest, NearTheTopLeftCornerThePlaceGoesNegative) {
    EXPECT_EQ(place_under(window(), {10, 5}), (gui::Rect{-250, -175, 520, 360}));
}

TEST_F(WindowPlacementTest, ThePointerPositionIsReadThroughGetCursorPosition) {
    QCursor::setPos(300, 200);
    const webaccess::POINT pointer = webaccess::get_cursor_position();
    if (pointer.x != 300 || pointer.y != 200) {
        GTEST_SKIP() << "this platform plugin does not move the pointer";
    }
    EXPECT_EQ(place_under(window(), pointer), (gui::Rect{40, 20, 520, 360}));
}

}  // namespace
