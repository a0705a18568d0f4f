#pragma once
// A text label (also the side buttons and the transparent labels: no background unless set).
#include <functional>
#include <optional>

#include "platform/gui/control.h"

namespace platform::gui {

class Label : public Control {
public:
    ControlKind kind() const override { return ControlKind::label; }

    void setText(const Text& text);
    Text text() const;
    void setFont(const Font& font);
    Font font() const;
    void setTextColor(Colour colour);
    // nullopt: transparent (what lies behind shows through).
    void setBackgroundColor(std::optional<Colour> colour);
    // 0..8: row = value / 3 from the top, column = value % 3 from the left. Default 3 (middle left).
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
    struct Handlers {
        std::function<void()> entered;
        std::function<void(MousePress)> pressed;
        std::function<void()> clicked;
    };
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    friend struct LabelAccess;
};

}  // namespace platform::gui
