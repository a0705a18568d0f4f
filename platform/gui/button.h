#pragma once
// A push button; with a picture set it draws the picture instead of the skin (picture buttons).
#include <functional>

#include "platform/gui/control.h"

namespace platform::gui {

class Button : public Control {
  public:
    struct Settings;  // the run time's GUI-thread data of the control
    ControlKind kind() const override { return ControlKind::button; }

    void setText(const Text& text);
    Text text() const;
    void setFont(const Font& font);
    // JPEG, PNG, BMP, GIF or ICO bytes; empty bytes remove the picture.
    void setPicture(const Bytes& bytes);

    // Runs on the GUI thread.
    void onClicked(std::function<void()> handler);
    // Test hook: as if the user clicked it (GUI thread work, any thread may call).
    void click();

  protected:
    friend class Window;
    Button();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform::gui
