#pragma once
// The browser, the clipboard and the screen's free area.
#include <string>
#include <vector>

#include "platform/gui/types.h"

namespace platform::gui {

// Opens an http or https address in the user's browser; anything else is refused (false,
// nothing happens).
bool open_in_browser(const Text& address);

// Clipboard as text (GBK in, GBK out).
void set_clipboard_text(const Text& text);
Text clipboard_text();

// The area of the screen that holds point (x, y) that windows may use (without panels and
// docks), in screen coordinates; the primary screen's when no screen holds the point, an empty
// rectangle when there is no screen.
Rect available_screen_area(int x, int y);
// frame moved just enough to lie wholly within area, its size kept; a frame wider or taller than
// the area is aligned with the area's left or top edge. An empty area leaves frame as it is.
Rect moved_within(const Rect& frame, const Rect& area);

// --- test hooks ------------------------------------------------------------------------------
// While recording, accepted addresses are recorded instead of opened.
void record_browser_opens(bool on);
std::vector<Text> recorded_browser_opens();

}  // namespace platform::gui
