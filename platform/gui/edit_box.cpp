/*
 * A one-line edit box whose text, font and read-only state live in a Settings object shared by
 * pointer, so they are kept both before the QLineEdit is created and after it is gone.
 * createWidget applies those settings to a new widget and keeps the text in step through
 * textChanged. Each setter updates Settings and any live widget on the GUI thread. text() reads
 * Settings there, so it reports what the user typed.
 */
#include "platform/gui/edit_box.h"

#include <QLineEdit>

#include "platform/gui/control_impl.h"
#include "platform/gui/fonts.h"
#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"

namespace platform::gui {

struct EditBox::Settings {
    Text text;  // kept for copies and for reads once the widget is gone
    std::optional<Font> font;
    bool read_only = false;
};

EditBox::EditBox() : settings_(std::make_shared<Settings>()) {}

QWidget* EditBox::createWidget(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setText(to_qstring(settings_->text));
    if (settings_->font) edit->setFont(make_font(*settings_->font));
    edit->setReadOnly(settings_->read_only);
    auto settings = settings_;
    // The lambda owns its own shared_ptr to Settings, so it stays valid even if this EditBox is
    // destroyed before the widget; it is how typed text reaches settings_->text.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [settings](const QString& text) { settings->text = from_qstring(text); });
    return edit;
}

std::shared_ptr<Control> EditBox::makeCopy() const {
    auto copy = std::shared_ptr<EditBox>(new EditBox());
    // The copy gets its own Settings cloned from this one, so later changes to either box never
    // reach the other; no widget is copied.
    copy->settings_ = std::make_shared<Settings>(*settings_);
    return copy;
}

void EditBox::setText(const Text& text) {
    run_on_gui([&] {
        settings_->text = text;
        // QLineEdit::setText emits textChanged when the text differs, which writes the same text
        // into Settings again.
        if (auto* edit = static_cast<QLineEdit*>(widget())) edit->setText(to_qstring(text));
    });
}

Text EditBox::text() const {
    return call_on_gui([&] { return settings_->text; });
}

void EditBox::setFont(const Font& font) {
    run_on_gui([&] {
        settings_->font = font;
        if (auto* edit = static_cast<QLineEdit*>(widget())) edit->setFont(make_font(font));
    });
}

void EditBox::setReadOnly(bool read_only) {
    run_on_gui([&] {
        settings_->read_only = read_only;
        if (auto* edit = static_cast<QLineEdit*>(widget())) edit->setReadOnly(read_only);
    });
}

}  // namespace platform::gui
