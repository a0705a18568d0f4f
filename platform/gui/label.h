#pragma once
// A text label (also the side buttons and the transparent labels: no background unless set).
#include <functional>
#include <optional>

#include "platform/gui/control.h"

namespace platform::gui {

class Label : public Control {
  public:
    struct Settings;  // the run time's GUI-thread data of the control
    ControlKind kind() const override { return ControlKind::label; }

    void setText(const Text& text);
    Text text() const;
    void setFont(const Font& font);
    Font font() const;
    void setTextColor(Colour colour);
    // nullopt: transparent (what lies behind shows through).
    void setBackgroundColor(std::optional<Colour> colour);
    // 0..8: row = value / 3 from the top, column = value % 3 from the left. Default 3 (middle
    // left).
    void setAlignment(int alignment);
    void setWordWrap(bool wrap);

    // Handlers run on the GUI thread.
    void onMouseEntered(std::function<void()> handler);
    void onLeftButtonPressed(std::function<void(MousePress)> handler);
    void onClicked(std::function<void()> handler);

  protected:
    friend class Window;
    Label();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform::gui
