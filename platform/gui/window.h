#pragma once
// Top-level windows and the control registry.
//
// A window is a frameless top-level form (the WindowFrame control draws its title bar). Build it
// with create(), add its controls with add<T>(), then load() or loadModal(): the created handler
// runs inside the load, before the window shows. destroy() raises about-to-be-destroyed, then the
// widgets go; the control objects stay valid but inert.
//
// Every window has a number (from 1), every control a number inside its window (from 1); a
// ControlRef addresses a control from any thread through control<T>().
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/types.h"

class QWidget;

namespace platform::gui {

// Where a new control goes: onto the window (default), into a container control (a Picture),
// or onto page `page` (1-based) of a TabControl.
struct Placement {
    const Control* parent = nullptr;
    int page = 0;
};

class Window : public std::enable_shared_from_this<Window> {
  public:
    // A hidden window at frame rect (screen coordinates) with the given design-time title.
    static std::shared_ptr<Window> create(const Text& title, const Rect& frame);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int number() const { return number_; }

    template <class T>
    std::shared_ptr<T> add(const Text& name, const Rect& place, Placement placement = {}) {
        auto control = std::shared_ptr<T>(new T());
        if (!attach(control, name, place, placement)) return nullptr;
        return control;
    }
    // The control of that name (first made), or nullptr.
    template <class T>
    std::shared_ptr<T> find(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(findControl(name));
    }
    std::shared_ptr<Control> findControl(std::string_view name) const;
    std::shared_ptr<Control> controlByNumber(int control_number) const;
    int controlCount() const;

    void onCreated(std::function<void()> handler);
    void onAboutToBeDestroyed(std::function<void()> handler);

    // Runs the created handler, then shows the window.
    void load();
    // GUI thread: runs the created handler, shows the window application-modal and returns once
    // the window has been destroyed (events keep flowing meanwhile).
    void loadModal();
    // Raises about-to-be-destroyed (once), then hides and deletes the widgets. The user's close
    // (frame close button, window manager) comes here too.
    void destroy();
    bool exists() const;
    bool isShown() const;

    void setTitle(const Text& title);
    Text title() const;
    // The frame rectangle in screen coordinates (the window is frameless: its own geometry).
    Rect frameGeometry() const;
    // False when the window is gone or the size is negative.
    bool setFrameGeometry(const Rect& frame);
    void minimize();

    // Moves the window with the mouse until the left button is released (the drag of a title
    // bar); the window manager's move when there is one, our own tracking otherwise.
    void beginDrag();
    // Pixels of exactly this colour (0x00BBGGRR) become transparent and let the mouse through:
    // the window's mask is rebuilt from a rendering of it now and each time it is shown.
    void setColorKey(Colour key);
    // Rebuilds the colour-key mask from what the window now shows.
    void refreshColorKey();

    // GUI thread only; nullptr once destroyed.
    QWidget* widget() const;

  private:
    Window();
    bool attach(std::shared_ptr<Control> control, const Text& name, const Rect& place,
                Placement placement);
    friend ControlRef copy_control(ControlRef);

    int number_ = 0;
    mutable std::mutex controls_lock_;                // guards controls_
    std::vector<std::shared_ptr<Control>> controls_;  // control number n at index n - 1
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The live window of that number, or nullptr.
std::shared_ptr<Window> window_by_number(int window_number);
std::shared_ptr<Control> control_by_ref(ControlRef ref);

template <class T>
std::shared_ptr<T> control(int window_number, int control_number) {
    return std::dynamic_pointer_cast<T>(control_by_ref({window_number, control_number}));
}
template <class T>
std::shared_ptr<T> control(ControlRef ref) {
    return std::dynamic_pointer_cast<T>(control_by_ref(ref));
}

// A new control of the template's kind in the same window and parent, with its place, size,
// visibility, settings and event bindings; its ControlRef, zeroed when no copy could be made.
ControlRef copy_control(ControlRef template_control);

}  // namespace platform::gui
