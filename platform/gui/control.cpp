/*
 * Base control state. Each accessor runs on the GUI thread and uses the widget when one exists,
 * else the values kept in Impl. Settings made before a widget exists, or on controls that have
 * none, are therefore kept, and reads still answer. Setters store each value in Impl as well as on
 * the widget.
 */
#include "platform/gui/control.h"

#include "platform/gui/control_impl.h"
#include "platform/gui/marshal.h"
#include "platform/gui/widget_util.h"

namespace platform::gui {

Control::Control() : impl_(std::make_unique<Impl>()) {}

Control::~Control() = default;

QWidget* Control::widget() const {
    // QPointer turns into nullptr once Qt has deleted the widget.
    return impl_->widget.data();
}

void Control::setVisible(bool visible) {
    run_on_gui([&] {
        impl_->visible = visible;
        if (impl_->widget) impl_->widget->setVisible(visible);
    });
}

bool Control::isVisible() const {
    // isHidden reflects the control's own flag, whereas QWidget::isVisible also depends on the
    // parents being shown.
    return call_on_gui([&] { return impl_->widget ? !impl_->widget->isHidden() : impl_->visible; });
}

void Control::setEnabled(bool enabled) {
    run_on_gui([&] {
        impl_->enabled = enabled;
        if (impl_->widget) impl_->widget->setEnabled(enabled);
    });
}

bool Control::isEnabled() const {
    return call_on_gui([&] { return impl_->widget ? impl_->widget->isEnabled() : impl_->enabled; });
}

Rect Control::geometry() const {
    return call_on_gui(
        [&] { return impl_->widget ? from_qrect(impl_->widget->geometry()) : impl_->rect; });
}

void Control::setGeometry(const Rect& rect) {
    run_on_gui([&] {
        impl_->rect = rect;
        if (impl_->widget) impl_->widget->setGeometry(to_qrect(rect));
    });
}

void Control::setLeft(int left) {
    run_on_gui([&] {
        // The current geometry is the base, so only left changes: a control at (10, 20) moved to
        // left 50 keeps top 20.
        Rect rect = impl_->widget ? from_qrect(impl_->widget->geometry()) : impl_->rect;
        rect.left = left;
        impl_->rect = rect;
        if (impl_->widget) impl_->widget->setGeometry(to_qrect(rect));
    });
}

void Control::setTop(int top) {
    run_on_gui([&] {
        Rect rect = impl_->widget ? from_qrect(impl_->widget->geometry()) : impl_->rect;
        rect.top = top;
        impl_->rect = rect;
        if (impl_->widget) impl_->widget->setGeometry(to_qrect(rect));
    });
}

}  // namespace platform::gui
