#pragma once
// The run time's side of a control (not for application code).
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/gui/control.h"

namespace platform::gui {

// GUI thread data of every control.
struct Control::Impl {
    QPointer<QWidget> widget;
    QPointer<QWidget> parent_widget;
    Rect rect;  // kept for controls without a widget
    bool visible = true;
    bool enabled = true;
};

struct ControlAccess {
    static Control::Impl& impl(const Control& control) { return *control.impl_; }
    static QWidget* create_widget(Control& control, QWidget* parent) {
        return control.createWidget(parent);
    }
    static std::shared_ptr<Control> make_copy(const Control& control) { return control.makeCopy(); }
    static void set_identity(Control& control, ControlRef ref, const Text& name) {
        control.ref_ = ref;
        control.name_ = name;
    }
};

}  // namespace platform::gui
