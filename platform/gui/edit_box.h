#pragma once
// A one-line edit box.
#include "platform/gui/control.h"

namespace platform::gui {

class EditBox : public Control {
  public:
    struct Settings;  // the run time's GUI-thread data of the control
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

  private:
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform::gui
