#pragma once
// The base of every control of a window.
//
// Controls are made by Window::add<T>() and live as long as someone holds them; once their
// window is destroyed they turn into no-ops (reads give defaults). Every method may be called
// from any thread: a call on a worker runs on the GUI thread and returns after it ran.
#include <memory>
#include <string>

#include "platform/gui/types.h"

class QWidget;

namespace platform::gui {

class Window;

enum class ControlKind {
    window_frame,
    label,
    button,
    edit_box,
    picture,
    tab_control,
    timer,
    icon_list,
    data_list
};

class Control : public std::enable_shared_from_this<Control> {
  public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual ControlKind kind() const = 0;
    ControlRef ref() const { return ref_; }
    const Text& name() const { return name_; }  // the form's name, GBK

    void setVisible(bool visible);
    bool isVisible() const;  // the control's own flag, also while its window is hidden
    void setEnabled(bool enabled);
    bool isEnabled() const;
    Rect geometry() const;
    void setGeometry(const Rect& rect);
    int left() const { return geometry().left; }
    int top() const { return geometry().top; }
    void setLeft(int left);
    void setTop(int top);

    // GUI thread only; nullptr for controls without a widget or once the window is gone.
    QWidget* widget() const;

  protected:
    Control();

    // GUI thread: makes the widget under parent (nullptr for controls that have none).
    virtual QWidget* createWidget(QWidget* parent) = 0;
    // GUI thread: a new control of the same kind with this one's settings and event bindings
    // (place, size, visibility and parent are copied by the caller).
    virtual std::shared_ptr<Control> makeCopy() const = 0;

  private:
    friend class Window;
    friend struct ControlAccess;
    ControlRef ref_;
    Text name_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::gui
