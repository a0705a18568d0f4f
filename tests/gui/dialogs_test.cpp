/*
 * Tests the dialog layer: message boxes from the GUI thread and from workers, their recording
 * hook, the folder chooser's queued answers, the browser opener's address filter and the
 * clipboard. Texts go in as GBK through gbk, while the Qt widgets are checked against UTF-16
 * literals, so the tests expect message_box to convert GBK to Qt text. Worker tests start a
 * thread, poll the top-level widgets with wait_until (which handles events meanwhile), then click
 * OK or kill the thread before joining it. Each test ends in TearDown, which switches the hooks
 * off again.
 */
#include "platform/gui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "gui_test_util.h"
#include "platform/gui/desktop.h"
#include "platform/gui/window.h"

namespace gui = platform::gui;
namespace threads = platform::threads;
using gui_test::gbk;

class Dialogs : public ::testing::Test {
  protected:
    // Runs after every test so that recorded boxes, queued folder answers and recorded browser
    // opens switched on by one test do not reach the next, which may need real boxes on screen.
    void TearDown() override {
        gui::reset_dialog_hooks();
        gui::record_browser_opens(false);
    }
};

TEST_F(Dialogs, RecordedMessageBoxesKeepCaptionAndText) {
    // With recording on, the GUI-thread call below returns without a box anyone must close, so the
    // test needs no clicking.
    gui::record_message_boxes(true);
    gui::message_box(gbk("搜索内容不能空"));
    // A worker's box is recorded too, after the GUI thread's, which is the order checked below.
    const auto handle =
        threads::start_worker_thread([] { gui::message_box(gbk("路径不能为空"), gbk("错误")); });
    ASSERT_TRUE(threads::join(handle));
    const auto shown = gui::recorded_message_boxes();
    ASSERT_EQ(shown.size(), 2u);
    // The one-argument call got the default caption.
    EXPECT_EQ(shown[0].caption, gbk("信息："));
    EXPECT_EQ(shown[0].text, gbk("搜索内容不能空"));
    EXPECT_EQ(shown[1].caption, gbk("错误"));
    EXPECT_EQ(shown[1].text, gbk("路径不能为空"));
}

TEST_F(Dialogs, WorkerBoxLeavesTheWindowsUsableAndWaitsForOk) {
    auto window = gui::Window::create("main", {0, 0, 300, 200});
    window->load();
    std::atomic<bool> returned{false};
    const auto handle = threads::start_worker_thread([&] {
        gui::message_box(gbk("无法连接互联网"));
        returned = true;
    });
    // Polls until a visible QMessageBox appears, because the worker asks for it asynchronously and
    // it cannot be found straight after the thread starts.
    QMessageBox* box = nullptr;
    ASSERT_TRUE(gui_test::wait_until([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                box = found;
        }
        return box != nullptr;
    }));
    EXPECT_EQ(box->text(), QStringLiteral(u"无法连接互联网"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral(u"信息："));
    // No parent and no active modal widget: the box does not block input to the main window while
    // the worker waits.
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the main window takes input
    // Handles events for 20 ms and then checks the worker is still inside message_box, i.e. it
    // waits for OK rather than returning once the box is shown.
    threads::wait_with_events(20);
    EXPECT_FALSE(returned.load());
    // Clicking OK is what lets the worker's message_box return and set returned.
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(gui_test::wait_until([&] { return returned.load(); }));
    EXPECT_TRUE(threads::join(handle));
    window->destroy();
}

// A message box that a worker shows, once it is on the screen; nullptr while there is none.
QMessageBox* visible_message_box() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

TEST_F(Dialogs, WorkerBoxWaitEndsOnStopRequest) {
    const auto handle = threads::start_worker_thread([] { gui::message_box("stuck"); });
    ASSERT_TRUE(gui_test::wait_until([] { return visible_message_box() != nullptr; }));
    // kill_thread on a worker blocked in a box must also take the box off the screen, checked
    // next.
    EXPECT_TRUE(threads::kill_thread(handle));
    EXPECT_TRUE(gui_test::wait_until([] { return visible_message_box() == nullptr; }));
}

// What a worker asked to stop would show never reaches the screen, and the recording hook
// keeps to the same rule, so that a test sees what a user would.
TEST_F(Dialogs, WorkerAskedToStopShowsAndRecordsNothing) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "shown");
        gui::record_message_boxes(recording);
        const auto handle = threads::start_worker_thread([] {
            while (threads::keep_going()) threads::wait_with_events(1000);
            gui::message_box(gbk("无法连接互联网"));
        });
        EXPECT_TRUE(threads::kill_thread(handle));
        // Lets any show request queued by the dying worker run before checking that nothing
        // appeared.
        threads::pump_events();
        EXPECT_EQ(visible_message_box(), nullptr);
        EXPECT_TRUE(gui::recorded_message_boxes().empty());
    }
}

// Box texts can come from a web page (the update notes): whatever markup they hold is shown as
// written, draws nothing from local files and offers no link, from the GUI thread and from a
// worker alike.
TEST_F(Dialogs, MessageBoxesShowMarkupAsPlainTextWithoutLinks) {
    // The first text holds local-file links, a local image and font markup; the last is wrapped in
    // a tag that makes Qt treat text as rich under Qt::AutoText.
    const std::string texts[] = {
        R"(<h1><a href="file:///usr/bin/xterm">open</a></h1><img src="file:///tmp/none.png">)"
        R"(<font size=7 color=red>BIG</font>)",
        R"(<a href="http://www.example.test/">http link</a>)",
        "<b>bold</b>",
        "<qt>notes</qt>",
    };
    // Defaults are the opposite of what expect_plain wants, so if the label named qt_msgbox_label
    // is not found every check fails instead of passing silently.
    struct Seen {
        Qt::TextFormat box_format = Qt::AutoText;
        Qt::TextFormat label_format = Qt::AutoText;
        QString label_text;
        bool links_accessible = true;
        bool opens_links = true;
    };
    auto inspect_and_close = [](QMessageBox* box) {
        Seen seen;
        seen.box_format = box->textFormat();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.label_format = label->textFormat();
            seen.label_text = label->text();
            seen.links_accessible =
                (label->textInteractionFlags() & Qt::LinksAccessibleByMouse) != 0;
            seen.opens_links = label->openExternalLinks();
        }
        box->button(QMessageBox::Ok)->click();
        return seen;
    };
    auto expect_plain = [](const Seen& seen, const std::string& text) {
        EXPECT_EQ(seen.box_format, Qt::PlainText);
        EXPECT_EQ(seen.label_format, Qt::PlainText);
        EXPECT_EQ(seen.label_text, QString::fromUtf8(text));
        EXPECT_FALSE(seen.links_accessible);
        EXPECT_FALSE(seen.opens_links);
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        {
            SCOPED_TRACE("GUI thread");
            std::optional<Seen> seen;
            QTimer poll;
            // On the GUI thread message_box blocks until the box closes, so a 5 ms timer fires
            // from inside its wait, inspects the box and clicks OK; the !seen test keeps it to one
            // inspection.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (QMessageBox* box = visible_message_box(); box && !seen) {
                    seen = inspect_and_close(box);
                }
            });
            poll.start(5);
            gui::message_box(text);
            poll.stop();
            // Fails if message_box returned before the timer ever saw the box.
            ASSERT_TRUE(seen);
            expect_plain(*seen, text);
        }
        {
            SCOPED_TRACE("worker");
            // The lambda holds text by reference, which stays valid because the join below comes
            // before the loop moves on.
            const auto handle = threads::start_worker_thread([&] { gui::message_box(text); });
            ASSERT_TRUE(gui_test::wait_until([] { return visible_message_box() != nullptr; }));
            expect_plain(inspect_and_close(visible_message_box()), text);
            EXPECT_TRUE(threads::join(handle));
        }
    }
}

TEST_F(Dialogs, FolderChooserAnswersInAdvance) {
    // Answers are used in call order: the first chooser gets the Books path, the second the empty
    // string, and both titles are recorded.
    gui::answer_folder_choosers({"/home/reader/Books", ""});
    EXPECT_EQ(gui::choose_folder(gbk("选择下载路径")), "/home/reader/Books");
    EXPECT_EQ(gui::choose_folder("second"), "");
    EXPECT_EQ(gui::recorded_folder_chooser_titles(),
              (std::vector<std::string>{gbk("选择下载路径"), "second"}));
}

TEST_F(Dialogs, BrowserOpensHttpAndHttpsOnly) {
    gui::record_browser_opens(true);
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"http://www.example.test/download", true},
        {"https://www.example.test/a?b=c", true},
        {"HTTPS://WWW.EXAMPLE.TEST/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://www.example.test/", false},
        {"mailto:a@b.test", false},
        {"www.example.test", false},
        {"http://", false},
        {"", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(gui::open_in_browser(c.address), c.accepted) << c.address;
        // Refused addresses must not appear among the recorded opens.
        if (c.accepted) expected.push_back(c.address);
    }
    EXPECT_EQ(gui::recorded_browser_opens(), expected);
}

TEST_F(Dialogs, ClipboardHoldsGbkText) {
    // A GBK string must come back from the clipboard unchanged.
    gui::set_clipboard_text(gbk("墨舟小说下载器"));
    EXPECT_EQ(gui::clipboard_text(), gbk("墨舟小说下载器"));
}
