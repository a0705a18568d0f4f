#pragma once
// The browser and the clipboard.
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

// --- test hooks ------------------------------------------------------------------------------
// While recording, accepted addresses are recorded instead of opened.
void record_browser_opens(bool on);
std::vector<Text> recorded_browser_opens();

}  // namespace platform::gui
