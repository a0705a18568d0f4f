/*
 * Tests IconList: part layouts, items added from a worker, the getters and setters for part text,
 * value and colour, the mapping of mouse clicks to an (item, part) pair, image parts that outlive
 * their ImageGroup, and the painting of progress bars. Items are numbered from 1, and a click on
 * an item outside every part reports part 0. Each test gets a fresh 785 × 502 window holding the
 * list, calls window_->load() before clicking or rendering, and destroys the window in TearDown.
 */
#include "platform/gui/icon_list.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QTest>
#include <vector>

#include "gui_test_util.h"
#include "platform/gui/image_group.h"
#include "platform/gui/window.h"
#include "test_images.h"

namespace gui = platform::gui;
namespace threads = platform::threads;
using gui_test::gbk;

namespace {

// The result list's layout: item height = 10 + 150 + margin.
void add_result_layouts(gui::IconList& list) {
    const gui::Font title{gbk("宋体"), 16};
    const gui::Font small{gbk("宋体"), 14};
    // As the click tests bear out, the third to sixth values are the part's box within its item.
    // Part 1 spans y 10 to 160, which together with the 6-pixel margin gives the 166-pixel item
    // height used below.
    list.addPartLayout({1, 1, 0, 10, 110, 150, {}, {}, {}, {}});
    list.addPartLayout({2, 0, 115, 11, 185, 30, {}, {}, title, 0x956C00});
    list.addPartLayout({3, 0, 115, 32, 185, 30, {}, {}, small, 0x2D2D2D});
    list.addPartLayout({4, 0, 115, 52, 185, 30, {}, {}, small, 0x2D2D2D});
    list.addPartLayout({5, 0, 115, 72, 185, 82, true, {}, small, 0x2D2D2D});
}

}  // namespace

class IconListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = gui::Window::create("w", {0, 0, 785, 502});
        list_ = window_->add<gui::IconList>(gbk("图标列表框EX1"), {0, 27, 664, 448});
        ASSERT_TRUE(list_);
    }
    void TearDown() override { window_->destroy(); }
    std::shared_ptr<gui::Window> window_;
    std::shared_ptr<gui::IconList> list_;
};

TEST_F(IconListTest, ItemsAndPartsFromAWorker) {
    // The list is filled from a worker thread; the join below comes before any check, so no check
    // runs while the worker is still filling the list.
    const auto handle = threads::start_worker_thread([&] {
        add_result_layouts(*list_);
        for (int k = 1; k <= 3; ++k) {
            // addItem returns the new item's number, 1 to 3 here.
            const int index = list_->addItem();
            list_->setPartText(index, 2, gbk("书") + std::to_string(k));
            list_->setPartText(index, 3, gbk("作者：") + "x");
        }
        list_->refresh();
    });
    ASSERT_TRUE(threads::join(handle));
    EXPECT_EQ(list_->count(), 3);
    EXPECT_EQ(list_->partText(2, 2), gbk("书2"));
    EXPECT_EQ(list_->partText(3, 3), gbk("作者：x"));
    // A part whose text was never set reads as empty.
    EXPECT_EQ(list_->partText(3, 5), "");
    EXPECT_EQ(list_->partText(4, 2), "");  // no such item
    // An item number beyond the count is ignored and adds no item.
    list_->setPartText(9, 2, "ignored");
    EXPECT_EQ(list_->count(), 3);
    list_->clear();
    EXPECT_EQ(list_->count(), 0);
    // After clear, numbering starts again at 1.
    EXPECT_EQ(list_->addItem(), 1);
}

TEST_F(IconListTest, LayoutsAddedLaterApplyToExistingItems) {
    const int item = list_->addItem();
    list_->setPartText(item, 2, "early");
    add_result_layouts(*list_);
    window_->load();
    // Gives the event loop a turn after load before the click is sent.
    QTest::qWait(1);
    // The item is drawn with the later layouts: a click in part 2's box reports part 2.
    int clicked_item = -1, clicked_part = -1;
    list_->onItemClicked([&](int i, int p) {
        clicked_item = i;
        clicked_part = p;
    });
    auto* area = static_cast<QAbstractScrollArea*>(list_->widget());
    // (120, 20) lies in item 1, which starts at y 0, inside part 2's box of x 115 to 300 and y 11
    // to 41.
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(120, 20));
    EXPECT_EQ(clicked_item, 1);
    EXPECT_EQ(clicked_part, 2);
}

TEST_F(IconListTest, ClicksReportItemAndPart) {
    add_result_layouts(*list_);
    for (int k = 0; k < 3; ++k) list_->addItem();
    window_->load();
    std::vector<std::pair<int, int>> clicks;
    list_->onItemClicked([&](int item, int part) { clicks.emplace_back(item, part); });
    auto* viewport = static_cast<QAbstractScrollArea*>(list_->widget())->viewport();
    // 10 + 150 from part 1's box, plus a 6-pixel margin between items.
    const int item_height = 160 + 6;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(50, 50));  // item 1, cover
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      QPoint(120, item_height + 120));  // item 2, intro
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      QPoint(600, 2 * item_height + 5));               // item 3, no part
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(50, 50));  // not a click
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 5}, {3, 0}};
    EXPECT_EQ(clicks, expected);
    // clickItem calls the same handler without a mouse event.
    list_->clickItem(2, 3);
    EXPECT_EQ(clicks.back(), std::make_pair(2, 3));
}

TEST_F(IconListTest, ClickBelowTheLastItemReportsNothing) {
    add_result_layouts(*list_);
    list_->addItem();
    window_->load();
    int clicks = 0;
    list_->onItemClicked([&](int, int) { ++clicks; });
    QTest::mouseClick(static_cast<QAbstractScrollArea*>(list_->widget())->viewport(),
                      Qt::LeftButton, {}, QPoint(50, 300));
    EXPECT_EQ(clicks, 0);
}

TEST_F(IconListTest, ImagePartsKeepTheirImageWhenTheGroupChanges) {
    add_result_layouts(*list_);
    gui::ImageGroup group;
    group.create(110, 150);
    const int item = list_->addItem();
    // The image is loaded with the item's number as its index; an empty group appends it as image
    // 1.
    ASSERT_EQ(group.load(test_images::solid_jpeg(10, 10, 1, 2, 3), item), 1);
    list_->setPartValue(item, 1, group.handle(1));
    EXPECT_TRUE(list_->partHasImage(item, 1));
    EXPECT_EQ(list_->partValue(item, 1), group.handle(1));
    group.create(110, 150);  // emptied: the handle is gone, the item keeps its copy
    EXPECT_TRUE(list_->partHasImage(item, 1));
    // -1 clears the part's image.
    list_->setPartValue(item, 1, -1);
    EXPECT_FALSE(list_->partHasImage(item, 1));
    list_->setPartValue(item, 1, group.handle(1));  // -1: the group holds no image 1
    EXPECT_FALSE(list_->partHasImage(item, 1));
}

TEST_F(IconListTest, ProgressValuesAndPaintingDoNotFail) {
    list_->addPartLayout({4, 4, 83, 63, 450, 10, {}, {}, {}, {}});
    list_->addPartLayout({5, 0, 388, 44, 150, 20, false, 7, {}, {}});
    const int row = list_->addItem();
    list_->setPartValue(row, 4, 67);
    list_->setPartText(row, 5, gbk("已下载：66.7%"));
    EXPECT_EQ(list_->partValue(row, 4), 67);
    EXPECT_FALSE(list_->partHasImage(row, 4));
    window_->load();
    // Only the bar's strip is rendered: small images keep Qt's image thread pool out of the test.
    QImage strip(450, 10, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::white);
    auto* viewport = static_cast<QAbstractScrollArea*>(list_->widget())->viewport();
    // Renders only part 4's box, 83, 63, 450 × 10, into the strip. At value 67 about 301 of the
    // 450 pixels are filled, so x 10 is filled and x 440 is not.
    viewport->render(&strip, QPoint(), QRegion(83, 63, 450, 10));
    // Part of the bar is filled (a colour other than the track's), part is not.
    EXPECT_NE(strip.pixelColor(10, 5), strip.pixelColor(440, 5));
}

// An item's own bar colour: a failed row's bar is not drawn in the finished green, and the
// other rows keep theirs.
TEST_F(IconListTest, ItemColourDrawsThatItemsBar) {
    // Colour values are stored with blue in the high byte: 0x3C3CD9 is drawn as QColor(0xD9, 0x3C,
    // 0x3C), as checked at the end of the test.
    constexpr gui::Colour red = 0x3C3CD9;
    list_->addPartLayout({4, 4, 83, 63, 450, 10, {}, {}, {}, {}});
    const int done = list_->addItem();
    const int failed = list_->addItem();
    for (int row : {done, failed}) list_->setPartValue(row, 4, 100);
    list_->setPartColour(failed, 4, red);
    list_->setPartColour(99, 4, red);  // no such item: ignored
    // A bar without a colour of its own reports 0x4F9B2B, which is drawn as QColor(0x2B, 0x9B,
    // 0x4F).
    EXPECT_EQ(list_->partColour(done, 4), 0x4F9B2Bu);
    EXPECT_EQ(list_->partColour(failed, 4), red);
    window_->load();
    auto* viewport = static_cast<QAbstractScrollArea*>(list_->widget())->viewport();
    const auto bar_middle = [&](int row) {
        QImage strip(450, 10, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::white);
        // These items have only the bar, so each is 63 + 10 + 6 = 79 pixels tall. Row 1's bar
        // starts at 63, and row 2's at 79 + 63 = 142.
        const int top = (row - 1) * (63 + 10 + 6) + 63;
        viewport->render(&strip, QPoint(), QRegion(83, top, 450, 10));
        // At value 100 the bar is filled across its width, so its middle column shows the fill
        // colour.
        return strip.pixelColor(225, 5);
    };
    EXPECT_EQ(bar_middle(done), QColor(0x2B, 0x9B, 0x4F));
    EXPECT_EQ(bar_middle(failed), QColor(0xD9, 0x3C, 0x3C));
}
