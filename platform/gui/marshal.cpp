// Calls handed over from workers wait on their own small state, not on Qt's blocking queued
// connection, so that a worker can give up when the GUI thread is ending or gone instead of
// waiting for ever. A call the GUI thread has begun is always waited for: it may use the
// worker's stack.
#include "platform/gui/marshal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/gui/marshal_control.h"
#include "platform/threads/workers.h"

namespace platform::gui {
namespace {

// Handed-over functions wait in our own queue; a Qt event per function only wakes the GUI
// thread. Queue and dispatcher share one lock, taken by the GUI thread before it runs a function,
// which also orders everything the worker did before handing over (visible to race checkers,
// which do not see Qt's own locks).
std::mutex queue_lock;  // guards dispatcher and queue
QObject* dispatcher = nullptr;
std::deque<std::function<void()>> queue;
std::atomic<bool> accepting{false};

const QEvent::Type call_event = static_cast<QEvent::Type>(QEvent::registerEventType());

void run_next_call() {
    std::function<void()> fn;
    {
        std::lock_guard lock(queue_lock);
        if (queue.empty()) return;
        fn = std::move(queue.front());
        queue.pop_front();
    }
    fn();
}

class Dispatcher : public QObject {
  protected:
    bool event(QEvent* event) override {
        // The lock first: it orders the worker's making of the event before this read of it.
        { std::lock_guard lock(queue_lock); }
        if (event->type() != call_event) return QObject::event(event);
        run_next_call();
        return true;
    }
};

struct PendingCall {
    const std::function<void()>* fn = nullptr;
    threads::Handle caller = 0;
    std::mutex mutex;  // guards the three flags
    std::condition_variable finished_changed;
    bool running = false;
    bool finished = false;
    bool abandoned = false;
};

bool post(std::function<void()> fn) {
    std::lock_guard lock(queue_lock);
    if (dispatcher == nullptr) return false;
    queue.push_back(std::move(fn));
    // Posted under the lock: the dispatcher cannot go away meanwhile, and posting never waits
    // for the GUI thread.
    QCoreApplication::postEvent(dispatcher, new QEvent(call_event));
    return true;
}

}  // namespace

bool gui_accepts_calls() {
    return accepting.load();
}

void set_gui_accepting_calls(bool on) {
    accepting = on;
}

std::unique_ptr<QObject> make_gui_dispatcher() {
    return std::make_unique<Dispatcher>();
}

void set_gui_dispatcher(QObject* object) {
    std::deque<std::function<void()>> dropped;  // released after the lock
    std::lock_guard lock(queue_lock);
    dispatcher = object;
    if (object == nullptr) dropped.swap(queue);
}

bool run_on_gui(const std::function<void()>& fn) {
    if (threads::on_gui_thread()) {
        fn();
        return true;
    }
    // A worker asked to stop makes no further visible change.
    if (!gui_accepts_calls() || threads::stop_requested()) return false;
    auto call = std::make_shared<PendingCall>();
    call->fn = &fn;
    call->caller = threads::current_handle();
    const bool posted = post([call] {
        {
            std::lock_guard lock(call->mutex);
            if (call->abandoned) return;
            call->running = true;
        }
        const bool wanted =
            gui_accepts_calls() && (call->caller == 0 || !threads::stop_requested(call->caller));
        if (wanted) (*call->fn)();
        {
            std::lock_guard lock(call->mutex);
            call->finished = true;
            call->running = wanted;  // now means "ran"
        }
        call->finished_changed.notify_all();
    });
    if (!posted) return false;
    std::unique_lock lock(call->mutex);
    while (!call->finished) {
        call->finished_changed.wait_for(lock, std::chrono::milliseconds(20));
        if (call->finished || call->running) continue;
        if (!gui_accepts_calls() || threads::stop_requested()) {
            call->abandoned = true;
            return false;
        }
    }
    return call->running;
}

void post_to_gui(std::function<void()> fn) {
    if (!gui_accepts_calls()) return;
    post(std::move(fn));
}

bool post_to_gui_even_when_ending(std::function<void()> fn) {
    return post(std::move(fn));
}

void release_on_gui(std::shared_ptr<void> object) {
    if (!object || threads::on_gui_thread()) return;
    post([object = std::move(object)] {});
}

}  // namespace platform::gui
