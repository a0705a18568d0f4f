/*
 * Draws a custom title bar as a child widget across the top of its top-level window and turns
 * mouse input on it into actions on the Window. WindowFrame owns a Settings object (title and
 * which buttons show) that it shares by pointer with the FrameWidget it creates. The setters
 * change it on the GUI thread and repaint, so the control and the drawn bar always agree.
 * FrameWidget filters its window's events to keep the window's width and stay above later
 * children. A press outside the buttons drags the window, and a left release on the button that
 * was pressed minimises or destroys it.
 */
#include "platform/gui/window_frame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <array>

#include "platform/gui/control_impl.h"
#include "platform/gui/fonts.h"
#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"
#include "platform/gui/window.h"
#include "platform/gui/window_registry.h"

namespace platform::gui {

// Index 0, 1 and 2 hold buttons 1, 2 and 3. Both the control and its widget read this object, and
// it is only touched inside run_on_gui or call_on_gui.
struct WindowFrame::Settings {
    Text title;
    std::array<bool, 3> shown{true, true, true};  // minimise, maximise, close
};

namespace {

constexpr int bar_height = WindowFrame::title_bar_height;
constexpr int button_width = 36;
const QColor bar_colour(0x2B, 0x7C, 0xD3);
const QColor hover_colour(0x4A, 0x93, 0xE0);
const QColor close_hover_colour(0xE8, 0x11, 0x23);

// The window is found through the number stored on the top-level widget. The result is nullptr
// once that window is no longer registered, so every caller checks it.
std::shared_ptr<Window> window_of(const QWidget* widget) {
    return window_by_number(widget->window()->property(window_number_property).toInt());
}

// The title bar: stretches across the top of its window, follows the window's width.
class FrameWidget : public QWidget {
  public:
    FrameWidget(QWidget* window, std::shared_ptr<WindowFrame::Settings> settings)
        : QWidget(window), settings_(std::move(settings)) {
        setMouseTracking(true);
        // The filter on the window is how the bar sees the window's Resize and ChildAdded events.
        window->installEventFilter(this);
        follow_window();
        // Without raising, controls created after the frame would stack over the title bar.
        raise();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) follow_window();
        if (watched == parentWidget() && event->type() == QEvent::ChildAdded) raise();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), bar_colour);
        painter.setPen(Qt::white);
        painter.setFont(make_font({{}, 14, false}));
        const int buttons_left = first_button_left();
        // The title ends where the leftmost visible button begins. std::max keeps the width from
        // going negative when the buttons fill a narrow bar.
        painter.drawText(QRect(10, 0, std::max(0, buttons_left - 10), bar_height),
                         Qt::AlignVCenter | Qt::AlignLeft, to_qstring(settings_->title));
        for (int button = 1; button <= 3; ++button) {
            const QRect box = button_rect(button);
            if (box.isNull()) continue;
            if (button == hovered_) {
                painter.fillRect(box, button == 3 ? close_hover_colour : hover_colour);
            }
            painter.setPen(QPen(Qt::white, 1.4));
            const QPoint c = box.center();
            if (button == 1) {
                painter.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
            } else if (button == 2) {
                painter.drawRect(c.x() - 5, c.y() - 5, 10, 10);
            } else {
                painter.drawLine(c.x() - 5, c.y() - 5, c.x() + 5, c.y() + 5);
                painter.drawLine(c.x() - 5, c.y() + 5, c.x() + 5, c.y() - 5);
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const int hovered = button_at(event->position().toPoint());
        if (hovered != hovered_) {
            hovered_ = hovered;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        hovered_ = 0;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        pressed_ = button_at(event->position().toPoint());
        // A press on no button (0) starts a window drag rather than a button click.
        if (pressed_ == 0) {
            if (auto window = window_of(this)) window->beginDrag();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int released = button_at(event->position().toPoint());
        const int pressed = pressed_;
        pressed_ = 0;
        // pressed_ is cleared before the checks, so a stale press never carries over. A press on
        // close and a release on minimise does nothing.
        if (event->button() != Qt::LeftButton || released == 0 || released != pressed) return;
        auto window = window_of(this);
        if (!window) return;
        if (released == 1) window->minimize();
        if (released == 3) window->destroy();  // maximise: the forms keep their size
    }

  private:
    void follow_window() { setGeometry(0, 0, parentWidget()->width(), bar_height); }

    // Buttons from the right: close, maximise, minimise; hidden ones take no room.
    QRect button_rect(int button) const {
        // Example: at width 400 with all buttons shown, close spans 364–400, maximise 328–364 and
        // minimise 292–328. With maximise hidden, minimise moves to 328–364.
        if (!settings_->shown[static_cast<std::size_t>(button - 1)]) return {};
        int right = width();
        for (int b = 3; b >= 1; --b) {
            if (!settings_->shown[static_cast<std::size_t>(b - 1)]) continue;
            if (b == button) return QRect(right - button_width, 0, button_width, bar_height);
            right -= button_width;
        }
        return {};
    }
    // With no button shown this returns the full width, so the title may use everything right of
    // its 10-pixel margin.
    int first_button_left() const {
        int left = width();
        for (int b = 1; b <= 3; ++b) {
            const QRect box = button_rect(b);
            if (!box.isNull()) left = std::min(left, box.left());
        }
        return left;
    }
    int button_at(QPoint point) const {
        for (int b = 1; b <= 3; ++b) {
            if (button_rect(b).contains(point)) return b;
        }
        return 0;
    }

    std::shared_ptr<WindowFrame::Settings> settings_;
    int hovered_ = 0;
    int pressed_ = 0;
};

}  // namespace

WindowFrame::WindowFrame() : settings_(std::make_shared<Settings>()) {}

QWidget* WindowFrame::createWidget(QWidget* parent) {
    // The frame belongs to the top-level window, whatever parent the form gives it.
    auto* frame = new FrameWidget(parent->window(), settings_);
    // A child added to an already shown parent is not shown by Qt until show() is called.
    frame->show();
    return frame;
}

std::shared_ptr<Control> WindowFrame::makeCopy() const {
    auto copy = std::shared_ptr<WindowFrame>(new WindowFrame());
    *copy->settings_ = *settings_;
    return copy;
}

void WindowFrame::setTitle(const Text& title) {
    run_on_gui([&] {
        settings_->title = title;
        if (auto* frame = widget()) frame->update();
    });
}

Text WindowFrame::title() const {
    return call_on_gui([&] { return settings_->title; });
}

void WindowFrame::setTitleButtonShown(int button, bool shown) {
    // Numbers outside 1..3 are ignored here; isTitleButtonShown answers false for them.
    if (button < 1 || button > 3) return;
    run_on_gui([&] {
        settings_->shown[static_cast<std::size_t>(button - 1)] = shown;
        if (auto* frame = widget()) frame->update();
    });
}

bool WindowFrame::isTitleButtonShown(int button) const {
    if (button < 1 || button > 3) return false;
    return call_on_gui([&] { return settings_->shown[static_cast<std::size_t>(button - 1)]; });
}

}  // namespace platform::gui
