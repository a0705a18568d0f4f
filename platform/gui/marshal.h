#pragma once
// Running work on the GUI thread.
//
// Controls are touched only on the GUI thread. A call made on a worker is handed over and the
// worker continues only after it ran. When the GUI thread is gone or the program is ending the
// call is dropped (never a deadlock): run_on_gui then returns false, call_on_gui a default value.
#include <functional>
#include <memory>
#include <type_traits>

namespace platform::gui {

// True when fn ran (on the GUI thread, now); false when it was dropped.
bool run_on_gui(const std::function<void()>& fn);

template <class Fn>
auto call_on_gui(Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Result = std::invoke_result_t<Fn&>;
    if constexpr (std::is_void_v<Result>) {
        run_on_gui([&] { fn(); });
    } else {
        Result result{};
        run_on_gui([&] { result = fn(); });
        return result;
    }
}

// Queues fn for the GUI thread without waiting (dropped when the GUI is gone).
void post_to_gui(std::function<void()> fn);

// Hands a worker's reference to the GUI thread and drops it there, so that whatever it keeps
// alive (a window, its controls) goes on the thread that owns it, however the last references
// race. Dropped on the caller only when there is no GUI thread any more.
void release_on_gui(std::shared_ptr<void> object);

// A reference to object for workers: wherever and whenever the last copy of it goes (a worker
// that ends, or never started), the object itself is released on the GUI thread.
template <class T>
std::shared_ptr<T> released_on_gui(std::shared_ptr<T> object) {
    T* raw = object.get();
    return std::shared_ptr<T>(
        raw, [keep = std::move(object)](T*) mutable { release_on_gui(std::move(keep)); });
}

// False once the program is ending or the Application is gone: handed-over calls are dropped.
bool gui_accepts_calls();

}  // namespace platform::gui
