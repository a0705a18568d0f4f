#pragma once
// The run time's own switches of the hand-over to the GUI thread (not for application code).
#include <functional>
#include <memory>

class QObject;

namespace platform::gui {

void set_gui_accepting_calls(bool on);
// The object that runs handed-over calls; made on the GUI thread.
std::unique_ptr<QObject> make_gui_dispatcher();
// The object (living on the GUI thread) through which calls are queued; nullptr: none (calls
// still queued are dropped).
void set_gui_dispatcher(QObject* object);
// Queues fn even while the program is ending; false when there is no GUI thread.
bool post_to_gui_even_when_ending(std::function<void()> fn);

}  // namespace platform::gui
