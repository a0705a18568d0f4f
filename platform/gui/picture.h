#pragma once
// A picture box: shows the picture written into it as bytes (JPEG, PNG, BMP, GIF or ICO,
// recognised by their first bytes), stretched to the box. Empty or unreadable bytes leave it
// without a picture. It can hold other controls (Placement::parent).
#include <functional>
#include <optional>

#include "platform/gui/control.h"

namespace platform::gui {

class Picture : public Control {
  public:
    struct Settings;  // the run time's GUI-thread data of the control
    ControlKind kind() const override { return ControlKind::picture; }

    // True when the bytes gave a picture.
    bool setPicture(const Bytes& bytes);
    // The bytes of the picture shown; empty when it shows none.
    Bytes picture() const;
    bool hasPicture() const;
    // nullopt: transparent.
    void setBackgroundColor(std::optional<Colour> colour);

    // Runs on the GUI thread.
    void onLeftButtonPressed(std::function<void(MousePress)> handler);

  protected:
    friend class Window;
    Picture();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform::gui
