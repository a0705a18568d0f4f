#pragma once
// Running work on the GUI thread.
//
// Controls are touched only on the GUI thread. A call made on a worker is handed over and the
// worker continues only after it ran. When the GUI thread is gone or the program is ending the
// call is dropped (never a deadlock): run_on_gui then returns false, call_on_gui a default value.
#include <functional>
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

// False once the program is ending or the Application is gone: handed-over calls are dropped.
bool gui_accepts_calls();

}  // namespace platform::gui
