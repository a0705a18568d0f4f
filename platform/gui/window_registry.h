#pragma once
// The run time's table of live windows (window.h has the public lookups).
#include <memory>

namespace platform::gui {

class Window;

// The dynamic property of a window's widget that holds its window number.
inline constexpr const char* window_number_property = "platform_window_number";

void register_window(const std::shared_ptr<Window>& window);
void unregister_window(int window_number);
// GUI thread, at the end of the Application: deletes the widgets of every window still there.
void delete_all_window_widgets();

}  // namespace platform::gui
