/*
 * Runs routines on detached threads and tracks each by a handle in a locked registry, so other
 * threads can stop a worker, wait for it or count the running ones. Each Worker is shared through
 * shared_ptr by the registry, its thread and any waiter, so a wait stays valid after the worker
 * removes itself. Stopping is cooperative: the routine must poll stop_requested or wait in
 * wait_with_events. Waits on the marked GUI thread keep calling the installed event pump.
 */
#include "platform/threads/workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::threads {
namespace {

using Clock = std::chrono::steady_clock;

struct Worker {
    Handle handle = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;  // guards finished; the condition wakes waits and joins
    std::condition_variable changed;
    bool finished = false;

    // The flag is set under the mutex so that a thread waiting in wait_with_events, which tests it
    // under the same mutex, cannot miss the notification.
    void ask_to_stop() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
    }
    bool is_finished() {
        std::lock_guard lock(mutex);
        return finished;
    }
};

// The running workers; a worker removes itself when its routine returns.
std::mutex registry_lock;
std::unordered_map<Handle, std::shared_ptr<Worker>> registry;
// Handles count up from 1 and are never reused, so a handle that was issued but is absent from the
// registry belongs to a finished worker.
std::atomic<Handle> last_handle{0};

std::atomic<EventPump> event_pump{nullptr};
std::atomic<std::thread::id> gui_thread_id{};

// Set only on a worker's own thread, so calls can tell when a worker acts on itself.
thread_local Worker* current_worker = nullptr;

std::shared_ptr<Worker> find_worker(Handle handle) {
    std::lock_guard lock(registry_lock);
    auto found = registry.find(handle);
    return found == registry.end() ? nullptr : found->second;
}

void run_worker(std::shared_ptr<Worker> worker, std::function<void()> routine) {
    current_worker = worker.get();
    try {
        routine();
    } catch (...) {
        // A worker's failure ends that worker only.
    }
    current_worker = nullptr;
    {
        std::lock_guard lock(registry_lock);
        // Removal comes before `finished` is set, so once finished is seen the handle is already
        // gone from the registry.
        registry.erase(worker->handle);
    }
    {
        std::lock_guard lock(worker->mutex);
        worker->finished = true;
    }
    worker->changed.notify_all();
}

bool issued(Handle handle) {
    return handle > 0 && handle <= last_handle.load();
}

// Waits until the worker has finished or the deadline passes; the GUI thread keeps pumping.
bool wait_finished(Worker& worker, Clock::time_point deadline, bool pump) {
    EventPump pump_fn = pump ? event_pump.load() : nullptr;
    // On the GUI thread this polls between pump calls instead of blocking on the condition, so the
    // interface keeps responding.
    if (pump_fn != nullptr) {
        while (!worker.is_finished()) {
            if (Clock::now() >= deadline) return false;
            pump_fn(10);
        }
        return true;
    }
    std::unique_lock lock(worker.mutex);
    return worker.changed.wait_until(lock, deadline, [&] { return worker.finished; });
}

}  // namespace

Handle start_worker_thread(std::function<void()> routine) {
    if (!routine) return 0;
    auto worker = std::make_shared<Worker>();
    // The entry goes in before the thread starts, so the worker's own removal cannot come first.
    // If starting fails, the entry is removed and 0 is returned, and that handle number stays
    // used.
    worker->handle = ++last_handle;
    {
        std::lock_guard lock(registry_lock);
        registry.emplace(worker->handle, worker);
    }
    try {
        std::thread(run_worker, worker, std::move(routine)).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(registry_lock);
        registry.erase(worker->handle);
        return 0;
    }
    return worker->handle;
}

bool request_stop(Handle handle) {
    auto worker = find_worker(handle);
    if (!worker || worker->is_finished()) return false;
    worker->ask_to_stop();
    return true;
}

bool join(Handle handle) {
    if (!issued(handle)) return false;
    auto worker = find_worker(handle);
    if (!worker) return true;
    // A worker joining itself would wait forever, so it gets false at once.
    if (worker.get() == current_worker) return false;
    return wait_finished(*worker, Clock::time_point::max(), on_gui_thread());
}

bool kill_thread(Handle handle) {
    auto worker = find_worker(handle);
    if (!worker || worker->is_finished()) return false;
    worker->ask_to_stop();
    // On its own thread the worker is only flagged; it ends when its routine returns.
    if (worker.get() == current_worker) return true;
    return wait_finished(*worker, Clock::time_point::max(), on_gui_thread());
}

bool is_running(Handle handle) {
    auto worker = find_worker(handle);
    return worker && !worker->is_finished();
}

bool stop_all_workers(int max_ms, Handle except) {
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard lock(registry_lock);
        for (auto& entry : registry) {
            if (entry.first != except) workers.push_back(entry.second);
        }
    }
    for (auto& worker : workers) {
        if (worker.get() != current_worker) worker->ask_to_stop();
    }
    // One deadline covers all workers, so max_ms bounds the whole wait. These waits never pump
    // events, even on the GUI thread.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, max_ms));
    bool all_ended = true;
    for (auto& worker : workers) {
        if (worker.get() == current_worker) continue;
        if (!wait_finished(*worker, deadline, false)) all_ended = false;
    }
    return all_ended;
}

int running_worker_count() {
    std::lock_guard lock(registry_lock);
    return static_cast<int>(registry.size());
}

bool stop_requested() {
    return current_worker != nullptr && current_worker->stop.load();
}

bool stop_requested(Handle handle) {
    auto worker = find_worker(handle);
    return worker && worker->stop.load();
}

Handle current_handle() {
    return current_worker != nullptr ? current_worker->handle : 0;
}

void pump_events() {
    EventPump pump = event_pump.load();
    if (pump != nullptr && on_gui_thread()) pump(0);
}

void wait_with_events(int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    EventPump pump = event_pump.load();
    if (pump != nullptr && on_gui_thread()) {
        pump(0);
        for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
            // Rounding down gives 0 when less than a millisecond is left, so the pump always gets
            // at least 1.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pump(static_cast<int>(std::max<long long>(1, left)));
        }
        return;
    }
    // A worker sleeps on its own condition, so ask_to_stop wakes it before the deadline.
    if (current_worker != nullptr) {
        std::unique_lock lock(current_worker->mutex);
        current_worker->changed.wait_until(lock, deadline,
                                           [] { return current_worker->stop.load(); });
        return;
    }
    std::this_thread::sleep_until(deadline);
}

void set_event_pump(EventPump pump) {
    event_pump = pump;
}

bool on_gui_thread() {
    return gui_thread_id.load() == std::this_thread::get_id();
}

void mark_gui_thread() {
    gui_thread_id = std::this_thread::get_id();
}

}  // namespace platform::threads
