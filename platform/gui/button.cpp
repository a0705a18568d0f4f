/*
 * A push button whose text, font, picture and click handler live in a shared Settings block. The
 * widget is built from that block, and each setter works on the GUI thread: it stores the value
 * and, when a widget exists, reapplies every setting. The click connection captures the Settings
 * pointer rather than the Button. A copy gets its own Settings block.
 */
#include "platform/gui/button.h"

#include <QPixmap>
#include <QPushButton>

#include "platform/gui/control_impl.h"
#include "platform/gui/fonts.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"

namespace platform::gui {

struct Button::Settings {
    Text text;
    std::optional<Font> font;
    QImage picture;
    std::function<void()> clicked;
};

namespace {

void apply(QPushButton& button, const Button::Settings& settings) {
    button.setText(to_qstring(settings.text));
    if (settings.font) button.setFont(make_font(*settings.font));
    // Without a picture the default icon, frame and style return, so removing a picture restores
    // an ordinary button.
    if (settings.picture.isNull()) {
        button.setIcon({});
        button.setFlat(false);
        button.setStyleSheet({});
    } else {
        button.setIcon(QPixmap::fromImage(settings.picture));
        // The icon takes the widget's size at the moment apply runs.
        button.setIconSize(button.size());
        button.setFlat(true);
        button.setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    }
}

}  // namespace

Button::Button() : settings_(std::make_shared<Settings>()) {}

QWidget* Button::createWidget(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    // The lambda holds its own reference to Settings, so the handler stays reachable for as long
    // as the widget's connection exists.
    auto settings = settings_;
    QObject::connect(button, &QPushButton::clicked, button, [settings] {
        auto handler = settings->clicked;  // the handler may replace itself
        if (handler) handler();
    });
    apply(*button, *settings_);
    return button;
}

std::shared_ptr<Control> Button::makeCopy() const {
    auto copy = std::shared_ptr<Button>(new Button());
    // The copy's Settings is separate, so later changes to either button stay apart; the click
    // handler is copied along.
    copy->settings_ = std::make_shared<Settings>(*settings_);
    return copy;
}

void Button::setText(const Text& text) {
    run_on_gui([&] {
        settings_->text = text;
        if (auto* button = static_cast<QPushButton*>(widget())) apply(*button, *settings_);
    });
}

Text Button::text() const {
    return call_on_gui([&] { return settings_->text; });
}

void Button::setFont(const Font& font) {
    run_on_gui([&] {
        settings_->font = font;
        if (auto* button = static_cast<QPushButton*>(widget())) apply(*button, *settings_);
    });
}

void Button::setPicture(const Bytes& bytes) {
    run_on_gui([&] {
        settings_->picture = decode_image(bytes);
        if (auto* button = static_cast<QPushButton*>(widget())) apply(*button, *settings_);
    });
}

void Button::onClicked(std::function<void()> handler) {
    run_on_gui([&] { settings_->clicked = std::move(handler); });
}

void Button::click() {
    run_on_gui([&] {
        if (auto* button = static_cast<QPushButton*>(widget())) {
            button->click();
        } else if (auto handler = settings_->clicked) {
            handler();
        }
    });
}

}  // namespace platform::gui
