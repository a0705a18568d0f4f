// How the program starts and ends: program_entry's whole run, end_program from a worker, exit
// routines registered twice, SIGTERM.
#include "platform/gui/program_end.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/program_entry.h"
#include "app/settings/site_settings.h"
#include "platform/gui/desktop.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/image_group.h"
#include "platform/gui/marshal.h"
#include "platform/threads/workers.h"
#include "tests/app/gui_fixture.h"

namespace {

namespace gui = platform::gui;
namespace threads = platform::threads;

std::atomic<int> routine_runs{0};
std::atomic<bool> routine_on_gui_thread{false};
std::atomic<bool> globals_were_released{false};

// Registered after free_globals; it builds the globals anew, so that a second run of
// free_globals after it would show as released globals at the end.
void after_free_globals() {
    ++routine_runs;
    routine_on_gui_thread = std::this_thread::get_id() == app_test::GuiTest::gui_thread_id();
    globals_were_released = app::shelf_cover_images == nullptr;
    app::init_globals();
}

void reset_routine_record() {
    routine_runs = 0;
    routine_on_gui_thread = false;
    globals_were_released = false;
}

class ProgramEndTest : public app_test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        reset_routine_record();
    }
};

TEST_F(ProgramEndTest, EndFromAWorkerRunsTheExitRoutinesOnceOnTheGuiThread) {
    gui::register_exit_routine(app::free_globals);
    gui::register_exit_routine(after_free_globals);
    gui::register_exit_routine(app::free_globals);  // already there: not added again
    gui::register_exit_routine(after_free_globals);

    std::atomic<bool> returned{false};
    const threads::Handle worker = threads::start_worker_thread([&returned] {
        gui::end_program(0);
        returned = true;  // only with the test's exit function
    });
    ASSERT_TRUE(threads::join(worker));

    const auto ended = exits().records();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, 0);
    EXPECT_TRUE(ended[0].on_gui_thread);
    EXPECT_EQ(routine_runs, 1);
    EXPECT_TRUE(routine_on_gui_thread);
    EXPECT_TRUE(globals_were_released);
    EXPECT_NE(app::shelf_cover_images, nullptr);  // free_globals did not run a second time
    EXPECT_TRUE(returned);
}

TEST_F(ProgramEndTest, ASecondEndDoesNothing) {
    gui::register_exit_routine(after_free_globals);
    gui::end_program(0);
    gui::end_program(3);
    EXPECT_EQ(routine_runs, 1);
    ASSERT_EQ(exits().records().size(), 1u);
    EXPECT_EQ(exits().records()[0].code, 0);
}

// ---------------------------------------------------------------------------------------------
// program_entry makes its own run time: the fixture leaves the Application out.

class ProgramEntryTest : public app_test::GuiTest {
  protected:
    ProgramEntryTest() : GuiTest(/*with_application=*/false) {}
    void SetUp() override {
        GuiTest::SetUp();
        reset_routine_record();
    }
};

// Waits on a worker until the main window shows, then runs `then` on the GUI thread.
threads::Handle when_main_window_shows(void (*then)()) {
    return threads::start_worker_thread([then] {
        for (int i = 0; i < 1000 && threads::keep_going(); ++i) {
            const bool shown = gui::call_on_gui([] {
                return app::main_window() != nullptr && app::main_window()->window &&
                       app::main_window()->window->isShown();
            });
            if (shown) {
                gui::post_to_gui(then);
                return;
            }
            threads::wait_with_events(10);
        }
    });
}

// Closes the main window once the demo has the connectivity probe in hand (its answer held back
// by the demo's latency): the probe is cut short by the end of the program.
void close_when_the_probe_is_in_flight(test_support::DemoProxy& demo) {
    threads::start_worker_thread([&demo] {
        const std::string probe = std::string(app::settings::connectivity_probe_host) + "/";
        while (threads::keep_going()) {
            const std::vector<std::string> asked = demo.sites().requested_urls();
            const bool in_flight = std::find(asked.begin(), asked.end(), probe) != asked.end();
            const bool shown = gui::call_on_gui([] {
                return app::main_window() != nullptr && app::main_window()->window &&
                       app::main_window()->window->isShown();
            });
            if (in_flight && shown) {
                gui::post_to_gui([] { app::main_window()->window->destroy(); });
                return;
            }
            threads::wait_with_events(10);
        }
    });
}

TEST_F(ProgramEntryTest, ClosingWhileTheProbeIsAnsweredLateShowsNoMessage) {
    demo::SiteConfig config;
    config.latency_ms = 600000;  // held until the demo stops
    start_demo(config);
    close_when_the_probe_is_in_flight(demo());
    EXPECT_EQ(app::program_entry(), 0);
    // The aborted checks may still be on their way out: what they do then counts too.
    ASSERT_TRUE(wait_for_workers());

    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    EXPECT_TRUE(browser_opens().empty());
    ASSERT_EQ(exits().records().size(), 1u);
    EXPECT_EQ(exits().records()[0].code, 0);
}

TEST_F(ProgramEntryTest, ClosingTheMainWindowEndsWithZeroAfterFreeGlobals) {
    start_demo();
    when_main_window_shows([] {
        gui::register_exit_routine(after_free_globals);
        app::main_window()->window->destroy();
    });
    EXPECT_EQ(app::program_entry(), 0);
    ASSERT_TRUE(wait_for_workers());

    const auto ended = exits().records();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, 0);
    EXPECT_TRUE(ended[0].on_gui_thread);
    EXPECT_EQ(routine_runs, 1);
    EXPECT_TRUE(globals_were_released);
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
}

// SIGTERM (a logout, `kill`) ends the program as closing the main window does.
TEST_F(ProgramEntryTest, TerminationSignalEndsWithZeroAfterFreeGlobals) {
    start_demo();
    when_main_window_shows([] {
        gui::register_exit_routine(after_free_globals);
        ::kill(::getpid(), SIGTERM);
    });
    EXPECT_EQ(app::program_entry(), 0);

    const auto ended = exits().records();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, 0);
    EXPECT_TRUE(ended[0].on_gui_thread);
    EXPECT_EQ(routine_runs, 1);
    EXPECT_TRUE(globals_were_released);
}

TEST_F(ProgramEntryTest, NoConnectionAtStartEndsTheProgramAfterTheMessage) {
    start_demo();
    demo().sites().set_fault(app::settings::connectivity_probe_host + std::string("/"),
                             demo::Fault::empty_body);
    EXPECT_EQ(app::program_entry(), 0);
    ASSERT_TRUE(wait_for_workers());

    const auto boxes = gui::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, app::gbk(u8"无法连接互联网"));
    const auto ended = exits().records();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, 0);
    EXPECT_TRUE(ended[0].on_gui_thread);
    EXPECT_EQ(app::shelf_cover_images, nullptr);  // free_globals ran
    EXPECT_EQ(app::result_cover_images, nullptr);
}

TEST_F(ProgramEntryTest, AnotherVersionAtStartAnnouncesItOpensTheBrowserAndEnds) {
    demo::SiteConfig config;
    config.update.version = "1.4";
    start_demo(config);
    EXPECT_EQ(app::program_entry(), 0);
    ASSERT_TRUE(wait_for_workers());

    const auto boxes = gui::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, app::gbk(u8"最新版本1.4"));
    EXPECT_EQ(browser_opens(),
              std::vector<std::string>{"http://news.mozhou.test/download/novel-1.4.zip"});
    ASSERT_EQ(exits().records().size(), 1u);
    EXPECT_EQ(exits().records()[0].code, 0);
}

}  // namespace
