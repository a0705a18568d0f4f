#pragma once
// A one-line edit box.
#include "platform/gui/control.h"

namespace platform::gui {

class EditBox : public Control {
public:
    ControlKind kind() const override { return ControlKind::edit_box; }

    void setText(const Text& text);
    Text text() const;
    void setFont(const Font& font);
    void setReadOnly(bool read_only);

protected:
    friend class Window;
    EditBox();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;
};

}  // namespace platform::gui
