#pragma once
// The skinned window frame: draws the title text and the minimise / maximise / close buttons
// across the top 29 pixels of its window, whatever its own design size. Pressing the title bar
// drags the window; close destroys the window; maximise does nothing (fixed-size forms).
#include "platform/gui/control.h"

namespace platform::gui {

class WindowFrame : public Control {
  public:
    struct Settings;  // the run time's GUI-thread data of the control
    ControlKind kind() const override { return ControlKind::window_frame; }
    static constexpr int title_bar_height = 29;
    enum TitleButton { minimize_button = 1, maximize_button = 2, close_button = 3 };

    void setTitle(const Text& title);
    Text title() const;
    // button 1 minimise, 2 maximise, 3 close.
    void setTitleButtonShown(int button, bool shown);
    bool isTitleButtonShown(int button) const;

  protected:
    friend class Window;
    WindowFrame();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform::gui
