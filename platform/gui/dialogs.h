#pragma once
// Message boxes and the folder chooser.
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/types.h"

namespace platform::gui {

// One OK button; caption "信息：" unless given. On the GUI thread: modal to the active window.
// On a worker: shown by the GUI thread without owner and without blocking the windows, while
// the worker waits for OK (or for its stop request, or for the end of the program).
void message_box(const Text& text, std::optional<Text> caption = std::nullopt);

// The folder chooser with the title; the chosen folder's path (GBK, no trailing separator
// except for "/"), or the empty text when cancelled.
Text choose_folder(const Text& title);

// --- test hooks ------------------------------------------------------------------------------
struct ShownMessage {
    Text caption;
    Text text;
};
// While recording, message boxes are not shown: each is recorded and answered with OK at once.
void record_message_boxes(bool on);
std::vector<ShownMessage> recorded_message_boxes();
// Answers the next folder choosers (in order) without showing them; each call records its
// title. An empty text answer stands for a cancel.
void answer_folder_choosers(std::vector<Text> answers);
std::vector<Text> recorded_folder_chooser_titles();
void reset_dialog_hooks();

}  // namespace platform::gui
