/*
 * Adapts toolkit calls to the platform's thread and window helpers, turning omitted or null
 * arguments into zeros or current values.
 */
#include "webaccess/win_wrappers.h"

#include <QCursor>

#include "platform/gui/marshal.h"
#include "platform/gui/window.h"
#include "platform/threads/workers.h"

namespace webaccess {

int create_thread(ThreadRoutine routine, std::optional<int> parameter, int* thread_id) {
    if (routine == nullptr) return 0;
    const int argument = parameter.value_or(0);
    const int handle =
        platform::threads::start_worker_thread([routine, argument] { routine(argument); });
    if (thread_id != nullptr) *thread_id = handle;
    return handle;
}

int terminate_thread(int handle) {
    if (handle == 0) return 0;
    return platform::threads::kill_thread(handle) ? 1 : 0;
}

void set_window_color_key(platform::gui::Window* window, std::uint32_t colour_key) {
    if (window != nullptr) window->setColorKey(colour_key);
}

POINT get_cursor_position() {
    POINT point;
    // The cursor is read inside run_on_gui; point starts at (0, 0) from POINT's defaults.
    platform::gui::run_on_gui([&] {
        const QPoint position = QCursor::pos();
        point.x = position.x();
        point.y = position.y();
    });
    return point;
}

int move_window(platform::gui::Window* window, std::optional<int> top, std::optional<int> left,
                std::optional<int> height, std::optional<int> width) {
    if (window == nullptr || !window->exists()) return 0;
    const auto frame = window->frameGeometry();
    // Each omitted value falls back to the current frame: with only top given as 10, the window
    // keeps its left, width and height and moves to y 10.
    const platform::gui::Rect moved{left.value_or(frame.left), top.value_or(frame.top),
                                    width.value_or(frame.width), height.value_or(frame.height)};
    return window->setFrameGeometry(moved) ? 1 : 0;
}

}  // namespace webaccess
