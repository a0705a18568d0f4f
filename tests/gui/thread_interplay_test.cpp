// Ending workers from the GUI thread while they hand work to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "gui_test_util.h"
#include "platform/gui/label.h"
#include "platform/gui/marshal.h"
#include "platform/gui/window.h"

namespace gui = platform::gui;
namespace threads = platform::threads;
using gui_test::gbk;

// kill_thread, called on the GUI thread, must serve events while it waits. The worker spins until
// the posted lambda has run, so a wait that served nothing would never return.
TEST(ThreadInterplay, KillFromTheGuiThreadServesQueuedGuiWorkMeanwhile) {
    std::atomic<bool> served{false};
    const auto handle = threads::start_worker_thread([&] {
        // This worker ends only after the GUI thread has served its queued call.
        gui::post_to_gui([&] { served = true; });
        while (!served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(threads::kill_thread(handle));
    EXPECT_TRUE(served.load());
}

// Polls for at most five seconds; each wait_with_events(10) lets the worker's call_on_gui run on
// this thread.
TEST(ThreadInterplay, WaitWithEventsOnTheGuiThreadServesWorkers) {
    std::atomic<int> result{0};
    const auto handle =
        threads::start_worker_thread([&] { result = gui::call_on_gui([] { return 5; }); });
    const auto start = std::chrono::steady_clock::now();
    while (result.load() == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        threads::wait_with_events(10);
    }
    EXPECT_EQ(result.load(), 5);
    EXPECT_TRUE(threads::join(handle));
}

// Twenty rounds give a race between a worker's setText, which needs the GUI thread, and
// kill_thread blocking that thread the chance to show.
TEST(ThreadInterplay, NoDeadlockWhenAWorkerChangesAControlWhileBeingKilled) {
    auto window = gui::Window::create(gbk("测试"), {0, 0, 200, 100});
    auto label = window->add<gui::Label>("label", {0, 0, 100, 20});
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> changes{0};
        const auto handle = threads::start_worker_thread([&] {
            while (threads::keep_going()) {
                label->setText(std::to_string(changes.load()));
                ++changes;
            }
        });
        while (changes.load() < 3) threads::wait_with_events(1);
        ASSERT_TRUE(threads::kill_thread(handle));
        const auto shown = label->text();
        // Serving events again lets any change queued before the end surface, and none must.
        threads::wait_with_events(5);
        EXPECT_EQ(label->text(), shown);  // nothing more after the end
    }
    window->destroy();
}

TEST(ThreadInterplay, JoinFromTheGuiThreadKeepsEventsFlowing) {
    std::atomic<int> ticks{0};
    const auto handle = threads::start_worker_thread([&] {
        // Each run_on_gui blocks the worker until it is served, so all five ticks arrive only if
        // join serves events.
        for (int i = 0; i < 5; ++i) gui::run_on_gui([&] { ++ticks; });
    });
    EXPECT_TRUE(threads::join(handle));
    EXPECT_EQ(ticks.load(), 5);
}
