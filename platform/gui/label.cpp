/*
 * A text label control. Its state lives in a Settings object shared by the Label and its
 * LabelWidget. Setters run on the GUI thread through run_on_gui, change the settings, and reapply
 * them to the widget when one exists. Getters read the settings through call_on_gui. createWidget
 * applies the current settings to a new widget, and makeCopy gives the copy its own settings.
 */
#include "platform/gui/label.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "platform/gui/control_impl.h"
#include "platform/gui/fonts.h"
#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"
#include "platform/gui/widget_util.h"

namespace platform::gui {

struct Label::Settings {
    Text text;
    std::optional<Font> font;
    Colour text_colour = 0x000000;
    std::optional<Colour> background;
    // 3 is row 1, column 0, which is middle left, as decoded by alignment_flags.
    int alignment = 3;
    bool word_wrap = false;
    std::function<void()> entered;
    std::function<void(MousePress)> pressed;
    std::function<void()> clicked;
};

namespace {

class LabelWidget : public QLabel {
  public:
    // The widget shares the Label's settings, so handlers set later reach it with no rewiring.
    LabelWidget(QWidget* parent, std::shared_ptr<Label::Settings> settings)
        : QLabel(parent), settings_(std::move(settings)) {}

  protected:
    void enterEvent(QEnterEvent* event) override {
        QLabel::enterEvent(event);
        if (settings_->entered) settings_->entered();
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Only the left button counts. Other buttons go to QLabel's own handling, and a left press
        // is not passed on.
        if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
        pressed_inside_ = true;
        // The local copy keeps the Settings, and the handler, alive even if the widget goes while
        // the handler runs.
        auto settings = settings_;  // the handler may destroy this widget's window
        if (settings->pressed) settings->pressed(mouse_press(*event));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click needs a left press on this label and a left release inside its rect. Pressing
        // inside, dragging out and releasing gives no click.
        const bool click = event->button() == Qt::LeftButton && pressed_inside_ &&
                           rect().contains(event->position().toPoint());
        pressed_inside_ = false;
        auto settings = settings_;
        if (click && settings->clicked) settings->clicked();
    }

  private:
    std::shared_ptr<Label::Settings> settings_;
    bool pressed_inside_ = false;
};

void apply(QLabel& label, const Label::Settings& settings) {
    label.setText(to_qstring(settings.text));
    if (settings.font) label.setFont(make_font(*settings.font));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, to_qcolor(settings.text_colour));
    if (settings.background) palette.setColor(QPalette::Window, to_qcolor(*settings.background));
    label.setPalette(palette);
    // Without a background colour nothing is filled, so what lies behind shows through.
    label.setAutoFillBackground(settings.background.has_value());
    label.setAlignment(alignment_flags(settings.alignment));
    label.setWordWrap(settings.word_wrap);
}

}  // namespace

Label::Label() : settings_(std::make_shared<Settings>()) {}

QWidget* Label::createWidget(QWidget* parent) {
    auto* label = new LabelWidget(parent, settings_);
    // Plain text makes markup in the text appear literally.
    label->setTextFormat(Qt::PlainText);
    apply(*label, *settings_);
    return label;
}

std::shared_ptr<Control> Label::makeCopy() const {
    auto copy = std::shared_ptr<Label>(new Label());
    // The copy's Settings is a separate object, handlers included, so later changes to one label
    // do not reach the other.
    copy->settings_ = std::make_shared<Settings>(*settings_);
    return copy;
}

namespace {
template <class Fn>
void update(const Control& control, Label::Settings& settings, Fn&& change) {
    // run_on_gui either runs this before returning or drops it, so the by-reference captures stay
    // valid. When it is dropped, the settings stay unchanged.
    run_on_gui([&] {
        change(settings);
        // Before createWidget there is no widget. Then only the settings change, and createWidget
        // applies them later.
        if (auto* label = static_cast<QLabel*>(control.widget())) apply(*label, settings);
    });
}
}  // namespace

void Label::setText(const Text& text) {
    update(*this, *settings_, [&](Settings& s) { s.text = text; });
}

Text Label::text() const {
    return call_on_gui([&] { return settings_->text; });
}

void Label::setFont(const Font& font) {
    update(*this, *settings_, [&](Settings& s) { s.font = font; });
}

Font Label::font() const {
    // A font never set reads as a default Font.
    return call_on_gui([&] { return settings_->font.value_or(Font{}); });
}

void Label::setTextColor(Colour colour) {
    update(*this, *settings_, [&](Settings& s) { s.text_colour = colour; });
}

void Label::setBackgroundColor(std::optional<Colour> colour) {
    update(*this, *settings_, [&](Settings& s) { s.background = colour; });
}

void Label::setAlignment(int alignment) {
    update(*this, *settings_, [&](Settings& s) { s.alignment = alignment; });
}

void Label::setWordWrap(bool wrap) {
    update(*this, *settings_, [&](Settings& s) { s.word_wrap = wrap; });
}

void Label::onMouseEntered(std::function<void()> handler) {
    // The handler is moved in on the GUI thread. If the call is dropped, the old handler stays.
    run_on_gui([&] { settings_->entered = std::move(handler); });
}

void Label::onLeftButtonPressed(std::function<void(MousePress)> handler) {
    run_on_gui([&] { settings_->pressed = std::move(handler); });
}

void Label::onClicked(std::function<void()> handler) {
    run_on_gui([&] { settings_->clicked = std::move(handler); });
}

}  // namespace platform::gui
