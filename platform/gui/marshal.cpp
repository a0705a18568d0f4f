// Calls handed over from workers wait on their own small state, not on Qt's blocking queued
// connection, so that a worker can give up when the GUI thread is ending or gone instead of
// waiting for ever. A call the GUI thread has begun is always waited for: it may use the
// worker's stack.
#include "platform/gui/marshal.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/gui/marshal_control.h"
#include "platform/threads/workers.h"

namespace platform::gui {
namespace {

std::mutex dispatcher_lock;  // guards dispatcher
QObject* dispatcher = nullptr;
std::atomic<bool> accepting{false};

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
    std::lock_guard lock(dispatcher_lock);
    if (dispatcher == nullptr) return false;
    return QMetaObject::invokeMethod(dispatcher, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

bool gui_accepts_calls() { return accepting.load(); }

void set_gui_accepting_calls(bool on) { accepting = on; }

void set_gui_dispatcher(QObject* object) {
    std::lock_guard lock(dispatcher_lock);
    dispatcher = object;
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
        const bool wanted = gui_accepts_calls() &&
                            (call->caller == 0 || !threads::stop_requested(call->caller));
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

bool post_to_gui_even_when_ending(std::function<void()> fn) { return post(std::move(fn)); }

}  // namespace platform::gui
