/*
 * Checks end_program. It runs each registered exit routine once, in the order of first
 * registration, on the GUI thread, then calls the exit function, and any later call does nothing.
 * SetUp replaces the exit function with one that only records the code, so the process keeps
 * running and a worker that called end_program returns. TearDown restores the default and resets
 * the end state, so no test sees another test's ending.
 */
#include "platform/gui/program_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui_test_util.h"
#include "platform/gui/marshal.h"

namespace gui = platform::gui;
namespace threads = platform::threads;

namespace {

std::vector<std::string> calls;  // touched on the GUI thread only (checked below)
std::thread::id gui_thread;
std::atomic<bool> routine_off_gui{false};

void first_routine() {
    // An off-GUI call is recorded in an atomic flag for the test to check afterwards.
    if (std::this_thread::get_id() != gui_thread) routine_off_gui = true;
    calls.push_back("first");
}
void second_routine() {
    calls.push_back("second");
}

}  // namespace

class ProgramEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        gui::reset_program_end_for_tests();
        calls.clear();
        gui_thread = std::this_thread::get_id();
        routine_off_gui = false;
        exit_codes_.clear();
        // The lambda captures this, so TearDown replaces it with an empty function before the
        // fixture goes away.
        gui::set_exit_function([this](int code) {
            exit_codes_.push_back(code);
            calls.push_back("exit");
        });
    }
    void TearDown() override {
        gui::set_exit_function({});
        gui::reset_program_end_for_tests();
    }
    std::vector<int> exit_codes_;
};

TEST_F(ProgramEnd, FromAWorkerRunsExitRoutinesOnceInOrderOnTheGuiThread) {
    gui::register_exit_routine(first_routine);
    gui::register_exit_routine(second_routine);
    gui::register_exit_routine(first_routine);  // already there
    std::atomic<bool> returned{false};
    const auto handle = threads::start_worker_thread([&] {
        gui::end_program(3);
        returned = true;  // only with the test's exit function
    });
    ASSERT_TRUE(gui_test::wait_until([&] { return returned.load(); }));
    EXPECT_TRUE(threads::join(handle));
    // There are three entries, not four: the duplicate registration adds no second call, and exit
    // comes after every routine.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "exit"}));
    EXPECT_EQ(exit_codes_, std::vector<int>{3});
    EXPECT_FALSE(routine_off_gui.load());
    EXPECT_TRUE(gui::program_ending());
}

TEST_F(ProgramEnd, SecondEndDoesNothing) {
    gui::register_exit_routine(second_routine);
    gui::end_program(0);
    // The second code, 1, never reaches the exit function, and the routines do not run again.
    gui::end_program(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "exit"}));
    EXPECT_EQ(exit_codes_, std::vector<int>{0});
}

TEST_F(ProgramEnd, EndingStopsWorkersAndDropsTheirGuiCalls) {
    std::atomic<bool> saw_stop{false};
    const auto worker = threads::start_worker_thread([&] {
        while (threads::keep_going()) threads::wait_with_events(5);
        saw_stop = true;
    });
    gui::end_program(0);
    // The end waits only a short while for workers; this one ends once it has seen the stop.
    EXPECT_TRUE(threads::join(worker));
    EXPECT_TRUE(saw_stop.load());
    // Once the end has begun, the GUI no longer accepts calls, so anything a stopping worker still
    // hands it is dropped.
    EXPECT_FALSE(gui::gui_accepts_calls());
}
