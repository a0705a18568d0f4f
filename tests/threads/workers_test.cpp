/*
 * Checks the worker-thread layer: start_worker_thread runs a routine at once and returns a
 * positive handle, which join, kill_thread, request_stop and is_running take. Each worker has its
 * own stop flag, which kill_thread and stop_all_workers set and which wakes wait_with_events
 * early. The eventually helper polls with a 5 s deadline, so a stuck worker fails its test instead
 * of hanging the run.
 */
#include "platform/threads/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace threads = platform::threads;
using namespace std::chrono_literals;

namespace {

// Spins until cond holds or 5 s pass.
template <class Cond>
bool eventually(Cond cond) {
    // Polls every millisecond and gives up after 5 s.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(Workers, StartsAtOnceAndHandlesAreDistinct) {
    std::atomic<int> runs{0};
    const auto a = threads::start_worker_thread([&] { ++runs; });
    const auto b = threads::start_worker_thread([&] { ++runs; });
    // Handles are positive and distinct; join waits for the routine and reports true.
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(threads::join(a));
    EXPECT_TRUE(threads::join(b));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(threads::is_running(a));
}

TEST(Workers, StopRequestEndsALongWaitEarly) {
    std::atomic<bool> woke{false};
    const auto start = std::chrono::steady_clock::now();
    const auto handle = threads::start_worker_thread([&] {
        // A 60 s wait that kill_thread cuts short; the 10 s bound below shows that it did.
        threads::wait_with_events(60'000);
        woke = threads::stop_requested();
    });
    ASSERT_TRUE(eventually([&] { return threads::is_running(handle); }));
    EXPECT_TRUE(threads::kill_thread(handle));
    // woke is already set when kill_thread returns, so kill_thread waits for the worker to finish.
    EXPECT_TRUE(woke.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Workers, EndingAFinishedOrUnknownThreadReportsNothingDone) {
    const auto handle = threads::start_worker_thread([] {});
    ASSERT_TRUE(threads::join(handle));
    // A finished worker can't be killed or asked to stop, yet join still reports true.
    EXPECT_FALSE(threads::kill_thread(handle));
    EXPECT_FALSE(threads::request_stop(handle));
    EXPECT_TRUE(threads::join(handle));  // it ended earlier
    // Handle 0 and one never issued are unknown: both kill and join report false.
    EXPECT_FALSE(threads::kill_thread(0));
    EXPECT_FALSE(threads::join(0));
    EXPECT_FALSE(threads::join(1'000'000'000));
}

TEST(Workers, StopFlagBelongsToEachWorker) {
    std::atomic<bool> other_saw_stop{true};
    std::atomic<bool> release{false};
    EXPECT_FALSE(threads::stop_requested());  // not a worker
    const auto stopped = threads::start_worker_thread([] { threads::wait_with_events(60'000); });
    const auto other = threads::start_worker_thread([&] {
        while (!release) std::this_thread::sleep_for(1ms);
        // Stopping the other worker leaves this one's flag clear.
        other_saw_stop = threads::stop_requested();
    });
    EXPECT_TRUE(threads::kill_thread(stopped));
    release = true;
    EXPECT_TRUE(threads::join(other));
    EXPECT_FALSE(other_saw_stop.load());
}

TEST(Workers, WorkerEndingItselfDoesNotWait) {
    std::atomic<bool> result{false};
    std::atomic<bool> flag_after{false};
    const auto handle = threads::start_worker_thread([&] {
        // A worker killing itself gets true at once and then sees its own stop flag; waiting for
        // its own end could never return.
        result = threads::kill_thread(threads::current_handle());
        flag_after = threads::stop_requested();
    });
    EXPECT_TRUE(threads::join(handle));
    EXPECT_TRUE(result.load());
    EXPECT_TRUE(flag_after.load());
}

TEST(Workers, StopAllWorkersEndsCooperativeWorkers) {
    for (int i = 0; i < 8; ++i) {
        // keep_going turns false on stop, and the 50 ms waits let each loop see it.
        threads::start_worker_thread([] {
            while (threads::keep_going()) threads::wait_with_events(50);
        });
    }
    // True once every worker ended within 5000 ms, leaving none running.
    EXPECT_TRUE(threads::stop_all_workers(5000));
    EXPECT_EQ(threads::running_worker_count(), 0);
}

TEST(Workers, ExceptionInARoutineEndsOnlyThatWorker) {
    // The thrown value ends only this worker; join still returns true.
    const auto handle = threads::start_worker_thread([] { throw 42; });
    EXPECT_TRUE(threads::join(handle));
}

TEST(Workers, WaitOffWorkerThreadsSleeps) {
    const auto start = std::chrono::steady_clock::now();
    // Off a worker thread there is no stop flag to wake on, so the full time passes.
    threads::wait_with_events(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}
