#pragma once
// Worker threads with cooperative stop requests.
//
// Every worker gets a handle (> 0, never reused). Ending a worker is a stop request: the
// worker's stop flag is set, which aborts its HTTP transfer in flight and wakes its waits, and
// the worker honours it between its steps. The GUI layer installs an event pump so that waits
// on the GUI thread keep window events flowing: the GUI thread never blocks on a worker.
#include <functional>

namespace platform::threads {

using Handle = int;

// Starts routine on a new thread at once; 0 when no thread could be started. Threads are
// detached: a finished worker leaves nothing behind.
Handle start_worker_thread(std::function<void()> routine);

// Sets the worker's stop flag; false for an unknown or finished handle.
bool request_stop(Handle handle);
// Waits for the worker to end; on the GUI thread window events keep being handled meanwhile.
// A GUI handler does not join a worker it supersedes: events handled during the wait could run
// another handler, or the same one, in its middle. It requests the stop and lets a job token
// refuse what the worker still tries to change.
// True when the handle named a thread that has now ended (also one that ended earlier).
// A worker joining itself does not wait and gets false.
bool join(Handle handle);
// request_stop + join. True when a running worker was ended by it (called by the worker on
// itself: the stop is requested and true returned without waiting).
bool kill_thread(Handle handle);
bool is_running(Handle handle);

// Asks every running worker but `except` (and the caller) to stop; waits up to max_ms for them
// to end (without handling events). True when none of them is left running.
bool stop_all_workers(int max_ms, Handle except = 0);
int running_worker_count();

// The calling worker's stop flag (false on threads this module did not start).
bool stop_requested();
// Lets a worker test-and-leave in one line.
inline bool keep_going() {
    return !stop_requested();
}
// Whether a stop was requested for that worker (false once it has ended).
bool stop_requested(Handle handle);
// The handle of the calling worker, 0 on other threads.
Handle current_handle();

// Handles waiting window events of the calling thread (no-op off the GUI thread).
void pump_events();
// Waits ms milliseconds; on the GUI thread events keep flowing, on a worker the wait ends
// early when a stop is requested.
void wait_with_events(int milliseconds);

// Installed by the GUI layer: runs the event loop of the GUI thread for at most max_ms
// (max_ms 0: handle what is waiting and return). nullptr removes it.
using EventPump = void (*)(int max_ms);
void set_event_pump(EventPump pump);
bool on_gui_thread();
// Marks the calling thread as the GUI thread (the one whose waits pump events).
void mark_gui_thread();

}  // namespace platform::threads
