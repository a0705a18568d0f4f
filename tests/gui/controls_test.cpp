/*
 * Tests the GUI control layer built on Qt. Controls are added to a window, looked up again by
 * window and control number, changed from worker threads, given mouse and key events, copied, and
 * destroyed along with their window. Each fixture test gets a new window in SetUp and destroys it
 * in TearDown. The DataList test makes its own window and handles no GUI events at all. Text goes
 * into and comes out of the controls as GBK, while the Qt widgets hold the same text as Unicode.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "gui_test_util.h"
#include "platform/gui/button.h"
#include "platform/gui/data_list.h"
#include "platform/gui/edit_box.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/label.h"
#include "platform/gui/picture.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/timer.h"
#include "platform/gui/window.h"
#include "platform/gui/window_frame.h"
#include "test_images.h"

namespace gui = platform::gui;
namespace threads = platform::threads;
using gui_test::gbk;
using gui_test::wait_until;

class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = gui::Window::create(gbk("墨舟"), {50, 50, 785, 502});
        ASSERT_TRUE(window_);
    }
    void TearDown() override {
        if (window_) window_->destroy();
    }
    std::shared_ptr<gui::Window> window_;
};

TEST_F(Controls, ControlsAreAddressedByWindowAndControlNumber) {
    auto label = window_->add<gui::Label>(gbk("侧边按钮_书架"), {0, 29, 120, 52});
    auto button = window_->add<gui::Button>(gbk("搜索"), {491, 40, 57, 30});
    ASSERT_TRUE(label && button);
    // Control numbers are handed out in the order controls are added, starting at 1 in this new
    // window.
    EXPECT_EQ(label->ref(), (gui::ControlRef{window_->number(), 1}));
    EXPECT_EQ(button->ref(), (gui::ControlRef{window_->number(), 2}));
    EXPECT_EQ(gui::control<gui::Label>(label->ref()), label);
    EXPECT_EQ(gui::control<gui::Button>(window_->number(), 2), button);
    // A lookup under the wrong control type gives nullptr instead of a cast object.
    EXPECT_EQ(gui::control<gui::Button>(label->ref()), nullptr);  // wrong kind
    EXPECT_EQ(gui::control<gui::Label>(window_->number(), 3), nullptr);
    // A default ControlRef never matches a control.
    EXPECT_EQ(gui::control<gui::Label>(gui::ControlRef{}), nullptr);
    EXPECT_EQ(window_->find<gui::Label>(gbk("侧边按钮_书架")), label);
    EXPECT_EQ(gui::window_by_number(window_->number()), window_);
}

TEST_F(Controls, LabelPropertiesFromAWorkerReachTheWidget) {
    auto label = window_->add<gui::Label>("l", {0, 0, 120, 52});
    const auto text = gbk("我的下载");
    // Every setter runs on a worker thread; after the join, the test thread reads back the values,
    // and the widget must show them as well.
    const auto handle = threads::start_worker_thread([&] {
        label->setText(text);
        label->setFont({gbk("微软雅黑 Light"), 18});
        label->setVisible(false);
        label->setTop(76);
    });
    ASSERT_TRUE(threads::join(handle));
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->font(), (gui::Font{gbk("微软雅黑 Light"), 18}));
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(label->geometry(), (gui::Rect{0, 76, 120, 52}));
    auto* widget = qobject_cast<QLabel*>(label->widget());
    ASSERT_NE(widget, nullptr);
    // The widget holds Unicode, so the GBK text was converted on its way in.
    EXPECT_EQ(widget->text(), QStringLiteral(u"我的下载"));
    EXPECT_EQ(widget->font().pixelSize(), 18);
    EXPECT_TRUE(widget->font().families().contains(QStringLiteral("Noto Sans CJK SC")));
}

TEST_F(Controls, LabelEventsReachTheirHandlers) {
    auto label = window_->add<gui::Label>("l", {0, 0, 120, 52});
    int entered = 0, pressed = 0, clicked = 0;
    gui::MousePress press;
    label->onMouseEntered([&] { ++entered; });
    label->onLeftButtonPressed([&](gui::MousePress p) {
        ++pressed;
        press = p;
    });
    label->onClicked([&] { ++clicked; });
    // Loading shows the window, so the synthetic events below reach a visible widget.
    window_->load();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(55, 55));
    QApplication::sendEvent(label->widget(), &enter);
    // A click is a press plus a release, giving one press and one click; the press position is in
    // the label's own coordinates.
    QTest::mouseClick(label->widget(), Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(press.x, 10);
    EXPECT_EQ(press.y, 12);
    // Bit 0 of keys must be set for this left-button press.
    EXPECT_EQ(press.keys & 1, 1);
}

TEST_F(Controls, ButtonEditBoxAndTabControl) {
    auto tabs = window_->add<gui::TabControl>("tabs", {121, 29, 664, 475});
    tabs->setPageCount(7);
    // The third argument places both controls on page 2 of the tab control instead of on the
    // window.
    auto edit = window_->add<gui::EditBox>("edit", {112, 40, 379, 30}, {tabs.get(), 2});
    auto button = window_->add<gui::Button>("button", {491, 40, 57, 30}, {tabs.get(), 2});
    ASSERT_TRUE(edit && button);
    EXPECT_EQ(edit->widget()->parentWidget(), tabs->pageWidget(2));
    EXPECT_EQ(tabs->pageCount(), 7);
    // The tab control starts on page 1 and accepts page 6; page 8 lies past the page count and
    // leaves the current page unchanged.
    EXPECT_EQ(tabs->currentPage(), 1);
    tabs->setCurrentPage(6);
    EXPECT_EQ(tabs->currentPage(), 6);
    tabs->setCurrentPage(8);  // ignored
    EXPECT_EQ(tabs->currentPage(), 6);

    int clicks = 0;
    button->setText(gbk("搜索"));
    button->onClicked([&] { ++clicks; });
    // The handler runs inside click(), since the count is checked straight after it with no events
    // processed.
    button->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->text(), gbk("搜索"));

    edit->setText(gbk("斗破苍穹"));
    EXPECT_EQ(edit->text(), gbk("斗破苍穹"));
    // Typing into the widget appends to the text, and text() reports the result as GBK.
    QTest::keyClicks(edit->widget(), QStringLiteral("ab"));  // typing shows in text()
    EXPECT_EQ(edit->text(), gbk("斗破苍穹ab"));
    EXPECT_EQ(window_->add<gui::Label>("x", {}, {tabs.get(), 9}), nullptr);  // no such page
}

TEST_F(Controls, PictureShowsDecodableBytesOnly) {
    auto picture = window_->add<gui::Picture>(gbk("图片框1"), {32, 24, 110, 150});
    const auto jpeg = test_images::solid_jpeg(20, 30, 10, 20, 30);
    const auto png = test_images::half_transparent_png(8, 8, 1, 2, 3);
    EXPECT_TRUE(picture->setPicture(jpeg));
    EXPECT_EQ(picture->picture(), jpeg);
    EXPECT_TRUE(picture->setPicture(png));
    EXPECT_EQ(picture->picture(), png);

    QImage gif_image(4, 4, QImage::Format_RGB32);
    gif_image.fill(Qt::red);
    // BMP, GIF and ICO data encoded by Qt must decode too; a format Qt cannot write here is
    // skipped.
    for (const char* format : {"BMP", "GIF", "ICO"}) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!gif_image.save(&buffer, format)) continue;  // no writer for this format here
        EXPECT_TRUE(picture->setPicture(data.toStdString())) << format;
    }
    for (const std::string& broken :
         {std::string(), std::string("not an image"), jpeg.substr(0, 10)}) {
        EXPECT_FALSE(picture->setPicture(broken));
        EXPECT_FALSE(picture->hasPicture());
        EXPECT_EQ(picture->picture(), "");
    }
}

// A worker's picture is decoded on the worker, so that a large cover never holds up the GUI
// thread; it is shrunk to the box it is stretched to, and shows.
TEST_F(Controls, PictureFromAWorkerIsDecodedThereAndShows) {
    auto picture = window_->add<gui::Picture>(gbk("图片框1"), {32, 24, 110, 150});
    const std::string cover = test_images::solid_jpeg(3000, 4000, 200, 30, 90);
    std::mutex seen_lock;
    std::vector<std::thread::id> decoding_threads;
    gui::set_decode_observer([&](std::string_view bytes) {
        // Only decodes of exactly the cover's byte count are recorded, so decodes of the earlier
        // test images do not count.
        if (bytes.size() != cover.size()) return;
        std::lock_guard lock(seen_lock);
        decoding_threads.push_back(std::this_thread::get_id());
    });
    std::thread::id worker_id;
    bool shown = false;
    const auto worker = threads::start_worker_thread([&] {
        worker_id = std::this_thread::get_id();
        shown = picture->setPicture(cover);
    });
    ASSERT_TRUE(threads::join(worker));  // GUI events flow meanwhile
    gui::set_decode_observer({});
    EXPECT_TRUE(shown);
    // Exactly one decode of the cover happened, and it ran on the worker's thread.
    EXPECT_EQ(decoding_threads, std::vector<std::thread::id>{worker_id});
    EXPECT_EQ(picture->picture(), cover);
    window_->load();
    // grab renders the widget; its middle pixel must be near the cover's colour, within 6 per
    // channel to allow for JPEG loss.
    const QImage drawn = picture->widget()->grab().toImage();
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    EXPECT_NEAR(middle.red(), 200, 6);
    EXPECT_NEAR(middle.green(), 30, 6);
    EXPECT_NEAR(middle.blue(), 90, 6);
}

TEST_F(Controls, TimerTicksPeriodicallyAndStopsAtZero) {
    auto timer = window_->add<gui::Timer>(gbk("检测下载进度"), {});
    int ticks = 0;
    timer->onTick([&] { ++ticks; });
    // A period of 0 means stopped; tickNow runs the handler once, right away, without starting the
    // timer.
    EXPECT_EQ(timer->period(), 0);
    timer->tickNow();
    EXPECT_EQ(ticks, 1);
    timer->setPeriod(5);
    // At least four ticks must arrive once the period is 5.
    EXPECT_TRUE(wait_until([&] { return ticks >= 4; }));
    timer->setPeriod(0);
    const int stopped_at = ticks;
    // After the stop, events get a chance to run, and no further tick may arrive.
    threads::wait_with_events(30);
    EXPECT_EQ(ticks, stopped_at);
}

TEST_F(Controls, TimerCanStopItselfFromItsTick) {
    auto timer = window_->add<gui::Timer>("t", {});
    int ticks = 0;
    timer->onTick([&] {
        ++ticks;
        // The timer is stopped from inside its own tick handler, and it must stay stopped.
        timer->setPeriod(0);
    });
    timer->setPeriod(1);
    EXPECT_TRUE(wait_until([&] { return ticks == 1; }));
    threads::wait_with_events(20);
    EXPECT_EQ(ticks, 1);
}

TEST_F(Controls, WindowFrameTitleAndButtons) {
    auto frame = window_->add<gui::WindowFrame>(gbk("窗口EX1"), {0, 0, 48, 48});
    frame->setTitle(gbk("墨舟小说下载器1.3"));
    frame->setTitleButtonShown(gui::WindowFrame::maximize_button, false);
    EXPECT_EQ(frame->title(), gbk("墨舟小说下载器1.3"));
    // Buttons 1 and 3 stay shown; hiding maximize_button hid button 2.
    EXPECT_TRUE(frame->isTitleButtonShown(1));
    EXPECT_FALSE(frame->isTitleButtonShown(2));
    EXPECT_TRUE(frame->isTitleButtonShown(3));
    // The frame ignores the 48 by 48 box it was given and spans the window's full 785-pixel width
    // at title bar height.
    EXPECT_EQ(frame->geometry(), (gui::Rect{0, 0, 785, gui::WindowFrame::title_bar_height}));

    bool destroying = false;
    window_->onAboutToBeDestroyed([&] { destroying = true; });
    window_->load();
    // The close button is the rightmost 36 pixels of the bar.
    QTest::mouseClick(frame->widget(), Qt::LeftButton, {}, QPoint(785 - 10, 14));
    EXPECT_TRUE(destroying);
    // The close button destroys the window after raising its about-to-be-destroyed event.
    EXPECT_FALSE(window_->exists());
}

TEST_F(Controls, DestroyRaisesItsEventOnceAndLeavesControlsInert) {
    auto label = window_->add<gui::Label>("l", {0, 0, 10, 10});
    int created = 0, destroying = 0;
    window_->onCreated([&] { ++created; });
    window_->onAboutToBeDestroyed([&] { ++destroying; });
    window_->load();
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(window_->isShown());
    const auto ref = label->ref();
    window_->destroy();
    // The second destroy does nothing: the destroy event has already run its one time.
    window_->destroy();
    EXPECT_EQ(destroying, 1);
    EXPECT_FALSE(window_->exists());
    // The control's number is no longer found once its window is gone.
    EXPECT_EQ(gui::control<gui::Label>(ref), nullptr);
    EXPECT_TRUE(wait_until([&] { return label->widget() == nullptr; }));  // deleted later
    label->setText("after");                                              // no effect, no crash
    // Changes after destruction are kept only in the control object, with no widget left to show
    // them.
    EXPECT_EQ(label->text(), "after");  // kept by the control object only
}

TEST_F(Controls, CopiesTakeKindPlaceSettingsAndBindings) {
    // The template sits off-screen at top -760 and hidden; its copies inherit these settings
    // unless changed.
    auto bar = window_->add<gui::Picture>(gbk("图片框_复制黑条"), {1, -760, 119, 5});
    bar->setBackgroundColor(0x000000);
    bar->setVisible(false);
    int presses = 0;
    bar->onLeftButtonPressed([&](gui::MousePress) { ++presses; });
    auto label = window_->add<gui::Label>("tip", {2, 56, 658, 56});
    label->setText(gbk("目前暂无下载任务，快去添加吧"));
    label->setFont({gbk("微软雅黑 Light"), 22});

    gui::ControlRef bars[5];
    for (int k = 0; k < 5; ++k) {
        bars[k] = gui::copy_control(bar->ref());
        ASSERT_FALSE(bars[k].empty());
        auto copy = gui::control<gui::Picture>(bars[k]);
        ASSERT_TRUE(copy);
        copy->setTop(76 + 52 * k);
    }
    auto bar4 = gui::control<gui::Picture>(bars[4]);
    // Worked case: k = 4 gives top 76 + 52 * 4 = 284, while left, width and height come from the
    // template.
    EXPECT_EQ(bar4->geometry(), (gui::Rect{1, 284, 119, 5}));
    EXPECT_FALSE(bar4->isVisible());
    EXPECT_EQ(bar4->name(), bar->name());
    bar4->setVisible(true);
    window_->load();
    // Pressing a copy runs the handler that was bound to the template.
    QTest::mousePress(bar4->widget(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(bar->geometry().top, -760);  // the template stays where it was

    auto label_copy = gui::control<gui::Label>(gui::copy_control(label->ref()));
    ASSERT_TRUE(label_copy);
    EXPECT_EQ(label_copy->text(), label->text());
    EXPECT_EQ(label_copy->font(), label->font());
    // A copy goes into the same parent widget as its template.
    EXPECT_EQ(label_copy->widget()->parentWidget(), label->widget()->parentWidget());

    // Copying a number with no control behind it, or an empty ref, gives an empty ref.
    EXPECT_TRUE(gui::copy_control({window_->number(), 999}).empty());
    EXPECT_TRUE(gui::copy_control({}).empty());
}

TEST_F(Controls, ThreeHundredDataListCopiesAreDistinctAndEmpty) {
    auto buffer = window_->add<gui::DataList>(gbk("小说内容"), {-1, -500, 736, 376});
    // The template's item must not carry over to its copies.
    buffer->add("kept in the template only");
    std::vector<gui::ControlRef> copies;
    for (int w = 1; w <= 300; ++w) copies.push_back(gui::copy_control(buffer->ref()));
    for (int w = 0; w < 300; ++w) {
        auto copy = gui::control<gui::DataList>(copies[static_cast<std::size_t>(w)]);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->count(), 0);
        // Worked case: copy w gets the template's number + 1 + w, so the 300 copies are numbered
        // consecutively right after it.
        EXPECT_EQ(copy->ref().control_number, buffer->ref().control_number + 1 + w);
    }
    // The window holds 301 controls: the template plus its 300 copies.
    EXPECT_EQ(window_->controlCount(), 301);
}

TEST(DataList, IsThreadSafeWithoutTheGuiThread) {
    auto window = gui::Window::create("w", {0, 0, 10, 10});
    auto list = window->add<gui::DataList>("queue", {});
    constexpr int writers = 8, per_writer = 2000;
    std::vector<std::thread> threads_;
    for (int t = 0; t < writers; ++t) {
        threads_.emplace_back([&, t] {
            // Writer t adds t*2000 through t*2000+1999, so together the writers add 0 through
            // 15999 once each.
            for (int i = 0; i < per_writer; ++i) list->add(std::to_string(t * per_writer + i));
        });
    }
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            // The reader reads the count and then the last item; an empty string there would mean
            // an item was counted before it was stored.
            const int n = list->count();
            if (n > 0) {
                EXPECT_FALSE(list->item(n - 1).empty());
            }
        }
    });
    for (auto& t : threads_) t.join();  // no GUI events handled meanwhile: no round trip needed
    reader.join();
    EXPECT_EQ(list->count(), writers * per_writer);
    auto items = list->items();
    // The items are sorted numerically because the writers interleave; position i must then hold
    // i, which shows no item was lost or added twice.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return std::stoi(a) < std::stoi(b); });
    for (int i = 0; i < writers * per_writer; ++i)
        ASSERT_EQ(items[static_cast<std::size_t>(i)], std::to_string(i));
    // An index below 0, or one equal to the count, gives an empty string.
    EXPECT_EQ(list->item(-1), "");
    EXPECT_EQ(list->item(writers * per_writer), "");
    list->clear();
    EXPECT_EQ(list->count(), 0);
    window->destroy();
}
