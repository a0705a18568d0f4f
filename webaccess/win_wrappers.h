#pragma once
// Thin wrappers for threads and window placement.
#include <cstdint>
#include <optional>

namespace platform::gui {
class Window;
}

namespace webaccess {

using ThreadRoutine = int (*)(int parameter);

// Starts routine(parameter) at once on a worker; returns its handle, 0 when no thread could be
// started. thread_id receives the same number.
int create_thread(ThreadRoutine routine, std::optional<int> parameter = {},
                  int* thread_id = nullptr);
// Ends the thread by a stop request that aborts its request, then waits with events flowing.
// 1 when the end was brought about, 0 otherwise (0 for the handle 0).
int terminate_thread(int handle);

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Pixels of the colour (0x00BBGGRR) become transparent and let the mouse through: the window's
// mask leaves them out, taken from what the window shows now and each time it is shown.
void set_window_color_key(platform::gui::Window* window, std::uint32_t colour_key);
// The pointer in screen coordinates; (0, 0) when it cannot be read.
POINT get_cursor_position();
// Moves and resizes the window's frame; an omitted value keeps the frame's current one (a given
// 0 is a value). Non-zero on success, 0 when the window is gone or a size is negative.
int move_window(platform::gui::Window* window, std::optional<int> top = {},
                std::optional<int> left = {}, std::optional<int> height = {},
                std::optional<int> width = {});

}  // namespace webaccess
