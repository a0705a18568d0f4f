/*
 * Windows are frameless top-level WindowWidgets, each with a list of controls numbered from 1 in
 * attach order. Each window gets a number from an atomic counter, and a global map keyed by that
 * number holds it alive until destroy() unregisters it. State in Impl is touched only inside
 * run_on_gui/call_on_gui, while the controls list has its own lock so lookups work from any
 * thread. The usual order is create, attach controls and set handlers, load or loadModal, then
 * destroy. Closing the widget also leads to destroy.
 */
#include "platform/gui/window.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <map>

#include "platform/gui/control_impl.h"
#include "platform/gui/marshal.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/text_convert.h"
#include "platform/gui/widget_util.h"
#include "platform/gui/window_frame.h"
#include "platform/gui/window_registry.h"
#include "platform/threads/workers.h"

namespace platform::gui {
namespace {

// Pre-incremented, so the first window is 1 and number 0 never names a window.
std::atomic<int> last_window_number{0};
std::mutex windows_lock;  // guards windows
// Strong references: a window lives at least as long as it is registered.
std::map<int, std::shared_ptr<Window>> windows;

class WindowWidget : public QWidget {
  public:
    // A weak_ptr, so the widget doesn't keep its Window alive. With no parent and Qt::Window it is
    // a top-level window without a system frame.
    explicit WindowWidget(std::weak_ptr<Window> owner)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), owner_(std::move(owner)) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        // Our destroy() runs the about-to-be-destroyed handler and deletes the widget.
        event->ignore();
        if (auto owner = owner_.lock()) owner->destroy();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // The colour-key mask is rebuilt from what the window shows once it is visible.
        if (auto owner = owner_.lock()) owner->refreshColorKey();
    }

  private:
    std::weak_ptr<Window> owner_;
};

// Moves a window with the mouse until the left button is released, where no window manager
// does it for us.
class DragTracker : public QObject {
  public:
    // Example: cursor at (300,200) and window at (250,180) give offset (50,20). A move to
    // (400,260) then puts the window at (350,240).
    explicit DragTracker(QWidget* window)
        : window_(window), offset_(QCursor::pos() - window->pos()) {
        // An application-wide filter sees mouse events for every widget while the button is held.
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window was deleted mid-drag: the tracker ends itself.
        if (!window_) {
            deleteLater();
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                window_->move(mouse->globalPosition().toPoint() - offset_);
                // Consumed, so the widget under the cursor doesn't also handle the drag move.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The release ends the drag but is still passed on.
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QWidget> window_;
    QPoint offset_;
};

}  // namespace

struct Window::Impl {
    QPointer<QWidget> widget;
    std::function<void()> created;
    std::function<void()> destroying;
    // Set once by destroy(). The widget may still exist until its deleteLater runs, so methods
    // check this flag as well as the widget pointer.
    bool destroyed = false;
    // Points at loadModal's loop while it runs, so that destroy() can quit it; null otherwise.
    QPointer<QEventLoop> modal_loop;
    std::optional<Colour> color_key;
    Text title;
};

void register_window(const std::shared_ptr<Window>& window) {
    std::lock_guard lock(windows_lock);
    windows[window->number()] = window;
}

void unregister_window(int window_number) {
    // Declared before the lock_guard, so it is released after the lock. A last-reference ~Window
    // then runs outside windows_lock.
    std::shared_ptr<Window> leaving;  // released after the lock
    std::lock_guard lock(windows_lock);
    auto found = windows.find(window_number);
    if (found == windows.end()) return;
    leaving = std::move(found->second);
    windows.erase(found);
}

// Empties the registry under the lock, then deletes the widgets outside it. The Windows are
// released when `all` leaves scope, and by then their QPointers are null, so their destructors do
// nothing more.
void delete_all_window_widgets() {
    std::map<int, std::shared_ptr<Window>> all;
    {
        std::lock_guard lock(windows_lock);
        all.swap(windows);
    }
    for (auto& [number, window] : all) delete window->widget();
}

std::shared_ptr<Window> window_by_number(int window_number) {
    std::lock_guard lock(windows_lock);
    auto found = windows.find(window_number);
    return found == windows.end() ? nullptr : found->second;
}

std::shared_ptr<Control> control_by_ref(ControlRef ref) {
    auto window = window_by_number(ref.window_number);
    return window ? window->controlByNumber(ref.control_number) : nullptr;
}

Window::Window() : impl_(std::make_unique<Impl>()) {}

// The widget is deleted only on the GUI thread. From another thread, deletion is posted, and the
// QPointer copy makes it a no-op if the widget has gone by then.
Window::~Window() {
    if (!impl_->widget) return;
    if (threads::on_gui_thread()) {
        delete impl_->widget.data();
    } else {
        QPointer<QWidget> widget = impl_->widget;
        post_to_gui([widget] { delete widget.data(); });
    }
}

std::shared_ptr<Window> Window::create(const Text& title, const Rect& frame) {
    auto window = std::shared_ptr<Window>(new Window());
    window->number_ = ++last_window_number;
    window->impl_->title = title;
    run_on_gui([&] {
        // Converted to a weak_ptr for the widget's owner_.
        auto* widget = new WindowWidget(window);  // a top-level widget: deleted by destroy()
        widget->setGeometry(to_qrect(frame));
        widget->setWindowTitle(to_qstring(title));
        widget->setProperty(window_number_property, window->number_);
        window->impl_->widget = widget;
    });
    // No widget was made: the window is neither registered nor returned.
    if (!window->impl_->widget) return nullptr;
    register_window(window);
    return window;
}

bool Window::attach(std::shared_ptr<Control> control, const Text& name, const Rect& place,
                    Placement placement) {
    bool attached = false;
    run_on_gui([&] {
        if (impl_->destroyed || !impl_->widget) return;
        QWidget* parent = impl_->widget;
        if (placement.parent != nullptr) {
            const auto* tab = dynamic_cast<const TabControl*>(placement.parent);
            // On a tab control with page > 0, the control goes on that page's widget. Otherwise it
            // goes on the parent control's own widget. A missing page or parent widget means
            // nothing is attached.
            parent = (tab != nullptr && placement.page > 0) ? tab->pageWidget(placement.page)
                                                            : placement.parent->widget();
            if (parent == nullptr) return;
        }
        auto& impl = ControlAccess::impl(*control);
        QWidget* widget = ControlAccess::create_widget(*control, parent);
        impl.widget = widget;
        impl.parent_widget = parent;
        impl.rect = place;
        if (widget != nullptr && control->kind() != ControlKind::window_frame) {
            widget->setGeometry(to_qrect(place));
            widget->show();
        }
        std::lock_guard lock(controls_lock_);
        controls_.push_back(control);
        // The number is the list position after push_back, so the first control is 1. The list
        // only grows, so numbers are never reused.
        ControlAccess::set_identity(*control, {number_, static_cast<int>(controls_.size())}, name);
        attached = true;
    });
    return attached;
}

// Clones a control into the same window under the same parent widget. Geometry, visibility and
// enabled state are taken from the live widget when there is one, else from the stored values. The
// clone gets the next control number and the original's name. An empty ref means nothing was
// copied.
ControlRef copy_control(ControlRef template_ref) {
    auto original = control_by_ref(template_ref);
    auto window = window_by_number(template_ref.window_number);
    if (!original || !window) return {};
    ControlRef result;
    run_on_gui([&] {
        if (window->impl_->destroyed || !window->impl_->widget) return;
        auto& source = ControlAccess::impl(*original);
        QWidget* parent =
            source.parent_widget ? source.parent_widget.data() : window->impl_->widget.data();
        // A control that was never given a widget or a parent goes on the window itself.
        if (source.widget == nullptr && source.parent_widget == nullptr)
            parent = window->impl_->widget;
        auto copy = ControlAccess::make_copy(*original);
        if (!copy) return;
        auto& impl = ControlAccess::impl(*copy);
        QWidget* widget = ControlAccess::create_widget(*copy, parent);
        impl.widget = widget;
        impl.parent_widget = parent;
        // Read from the widget, so moves made through Qt since attach are kept.
        impl.rect = source.widget ? from_qrect(source.widget->geometry()) : source.rect;
        impl.visible = source.widget ? !source.widget->isHidden() : source.visible;
        impl.enabled = source.widget ? source.widget->isEnabled() : source.enabled;
        if (widget != nullptr) {
            widget->setGeometry(to_qrect(impl.rect));
            widget->setEnabled(impl.enabled);
            widget->setVisible(impl.visible);
        }
        std::lock_guard lock(window->controls_lock_);
        window->controls_.push_back(copy);
        result = {window->number_, static_cast<int>(window->controls_.size())};
        ControlAccess::set_identity(*copy, result, original->name());
    });
    return result;
}

std::shared_ptr<Control> Window::findControl(std::string_view name) const {
    std::lock_guard lock(controls_lock_);
    for (const auto& control : controls_) {
        // First match in attach order, so a copied control's name still finds the original.
        if (control->name() == name) return control;
    }
    return nullptr;
}

std::shared_ptr<Control> Window::controlByNumber(int control_number) const {
    std::lock_guard lock(controls_lock_);
    // 1-based: with 3 controls, number 3 is index 2, and 0 or 4 give nullptr.
    if (control_number < 1 || control_number > static_cast<int>(controls_.size())) return nullptr;
    return controls_[static_cast<std::size_t>(control_number - 1)];
}

int Window::controlCount() const {
    std::lock_guard lock(controls_lock_);
    return static_cast<int>(controls_.size());
}

void Window::onCreated(std::function<void()> handler) {
    run_on_gui([&] { impl_->created = std::move(handler); });
}

void Window::onAboutToBeDestroyed(std::function<void()> handler) {
    run_on_gui([&] { impl_->destroying = std::move(handler); });
}

void Window::load() {
    // Keeps this Window alive if the created handler destroys it and the registry lets go.
    auto self = shared_from_this();
    run_on_gui([&] {
        if (impl_->created) impl_->created();
        // The created handler may have destroyed the window, in which case it is not shown.
        if (!impl_->destroyed && impl_->widget) impl_->widget->show();
    });
}

void Window::loadModal() {
    auto self = shared_from_this();
    run_on_gui([&] {
        if (impl_->created) impl_->created();
        if (impl_->destroyed || !impl_->widget) return;
        impl_->widget->setWindowModality(Qt::ApplicationModal);
        impl_->widget->show();
        QEventLoop loop;
        impl_->modal_loop = &loop;
        // The lambda doesn't return until destroy() quits this loop.
        loop.exec();
    });
}

void Window::destroy() {
    auto self = shared_from_this();  // the registry lets go of it below
    run_on_gui([&] {
        // A second call, such as a close after destroy(), does nothing.
        if (impl_->destroyed) return;
        impl_->destroyed = true;
        // The handler runs while the widget and its controls still exist.
        if (impl_->destroying) impl_->destroying();
        if (impl_->widget) {
            impl_->widget->hide();
            // deleteLater, because destroy() may be running inside the widget's own closeEvent.
            impl_->widget->deleteLater();
        }
        if (impl_->modal_loop) impl_->modal_loop->quit();
        // The registry drops its reference; self holds the object until destroy returns.
        unregister_window(number_);
    });
}

bool Window::exists() const {
    return call_on_gui([&] { return !impl_->destroyed && impl_->widget != nullptr; });
}

bool Window::isShown() const {
    return call_on_gui(
        [&] { return !impl_->destroyed && impl_->widget && impl_->widget->isVisible(); });
}

void Window::setTitle(const Text& title) {
    run_on_gui([&] {
        impl_->title = title;
        if (impl_->widget) impl_->widget->setWindowTitle(to_qstring(title));
    });
}

Text Window::title() const {
    return call_on_gui([&] { return impl_->title; });
}

Rect Window::frameGeometry() const {
    return call_on_gui(
        [&] { return impl_->widget ? from_qrect(impl_->widget->frameGeometry()) : Rect{}; });
}

bool Window::setFrameGeometry(const Rect& frame) {
    // Negative sizes are refused without touching the widget; zero is allowed.
    if (frame.width < 0 || frame.height < 0) return false;
    return call_on_gui([&] {
        if (impl_->destroyed || !impl_->widget) return false;
        impl_->widget->setGeometry(to_qrect(frame));
        impl_->widget->update();
        return true;
    });
}

void Window::minimize() {
    run_on_gui([&] {
        if (impl_->widget) impl_->widget->showMinimized();
    });
}

void Window::beginDrag() {
    run_on_gui([&] {
        if (impl_->destroyed || !impl_->widget) return;
        QWindow* handle = impl_->widget->windowHandle();
        // startSystemMove hands the move to the window manager. The tracker is used only when it
        // reports false.
        if (handle != nullptr && handle->startSystemMove()) return;
        new DragTracker(impl_->widget);  // deletes itself at the button's release
    });
}

void Window::setColorKey(Colour key) {
    run_on_gui([&] { impl_->color_key = key; });
    // A separate GUI call, so a window already shown takes the new key at once.
    refreshColorKey();
}

void Window::refreshColorKey() {
    run_on_gui([&] {
        if (!impl_->color_key || impl_->destroyed || !impl_->widget) return;
        QWidget* widget = impl_->widget;
        widget->clearMask();
        QImage shown = widget->grab().toImage();
        if (shown.isNull()) return;
        // grab may return device pixels. Example: a 200x100 widget at ratio 2 grabs 400x200, which
        // is scaled back so the mask matches widget coordinates.
        if (shown.size() != widget->size()) shown = shown.scaled(widget->size());
        const QColor key = to_qcolor(*impl_->color_key);
        // Through QBitmap the image mask's convention turns round: "in colour" leaves the key's
        // pixels out of the window's region (the tests check which way).
        const QImage mask = shown.createMaskFromColor(key.rgb(), Qt::MaskInColor);
        widget->setMask(QBitmap::fromImage(mask));
    });
}

// No GUI-thread hop; null once the widget has been deleted.
QWidget* Window::widget() const {
    return impl_->widget.data();
}

}  // namespace platform::gui
