/*
 * Checks how work is handed from worker threads to the GUI thread. run_on_gui runs a callable
 * there and reports whether it ran, and call_on_gui hands back the callable's result. After
 * set_gui_accepting_calls(false), new and pending calls return without running. The test body is
 * the GUI thread, so threads::join must keep serving queued calls while it waits, or the worker's
 * blocking call would never finish. Each test that turns acceptance off turns it back on before it
 * ends.
 */
#include "platform/gui/marshal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui_test_util.h"
#include "platform/gui/label.h"
#include "platform/gui/marshal_control.h"
#include "platform/gui/window.h"

namespace gui = platform::gui;
namespace threads = platform::threads;
using gui_test::gbk;
using gui_test::wait_until;

TEST(Marshal, WorkerCallRunsOnTheGuiThreadAndWorkerContinuesAfterIt) {
    const auto gui_thread = std::this_thread::get_id();
    std::atomic<bool> ran_on_gui{false};
    std::atomic<int> value_seen{0};
    const auto handle = threads::start_worker_thread([&] {
        int value = 0;
        // The lambda writes the worker's local value on the GUI thread. The worker reads it only
        // after run_on_gui returned true, so 42 shows the call finished before the worker went on,
        // and -1 would show a dropped call.
        const bool ran = gui::run_on_gui([&] {
            ran_on_gui = std::this_thread::get_id() == gui_thread;
            value = 42;
        });
        value_seen = ran ? value : -1;
    });
    ASSERT_TRUE(threads::join(handle));
    EXPECT_TRUE(ran_on_gui.load());
    EXPECT_EQ(value_seen.load(), 42);
}

TEST(Marshal, CallOnGuiReturnsTheValue) {
    std::atomic<int> result{0};
    const auto handle =
        threads::start_worker_thread([&] { result = gui::call_on_gui([] { return 7; }); });
    ASSERT_TRUE(threads::join(handle));
    EXPECT_EQ(result.load(), 7);
    EXPECT_EQ(gui::call_on_gui([] { return 3; }), 3);  // on the GUI thread: directly
}

TEST(Marshal, CallsAreDroppedWhenTheGuiStopsAccepting) {
    gui::set_gui_accepting_calls(false);
    std::atomic<int> result{-1};
    // This is a plain std::thread joined by a blocking join that serves no events, so run_on_gui
    // must return false at once rather than wait for the GUI thread.
    std::thread worker([&] { result = gui::run_on_gui([] {}) ? 1 : 0; });
    worker.join();  // returns although the GUI thread handles no event meanwhile
    gui::set_gui_accepting_calls(true);
    EXPECT_EQ(result.load(), 0);
}

TEST(Marshal, PendingCallIsAbandonedWhenTheGuiStopsAcceptingWhileItWaits) {
    std::atomic<bool> returned{false};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        gui::run_on_gui([&] { ran = true; });
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the call is queued, not served
    gui::set_gui_accepting_calls(false);
    worker.join();
    EXPECT_TRUE(returned.load());
    threads::wait_with_events(20);  // the queued call comes up now and must not run
    gui::set_gui_accepting_calls(true);
    EXPECT_FALSE(ran.load());
}

TEST(Marshal, WorkerAskedToStopMakesNoFurtherChange) {
    auto window = gui::Window::create(gbk("测试"), {0, 0, 200, 100});
    // The worker changes this label only after kill_thread has asked it to stop, so the change is
    // dropped and the text stays empty.
    auto label = window->add<gui::Label>("label", {0, 0, 100, 20});
    std::atomic<bool> stop_seen{false};
    const auto handle = threads::start_worker_thread([&] {
        while (!threads::stop_requested()) threads::wait_with_events(1);
        stop_seen = true;
        label->setText("late");  // dropped
    });
    ASSERT_TRUE(threads::kill_thread(handle));
    EXPECT_TRUE(stop_seen.load());
    EXPECT_EQ(label->text(), "");
    window->destroy();
}
