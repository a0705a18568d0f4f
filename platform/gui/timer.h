#pragma once
// A periodic timer of a window; it ticks on the GUI thread.
#include <functional>

#include "platform/gui/control.h"

namespace platform::gui {

class Timer : public Control {
  public:
    struct Settings;  // the run time's GUI-thread data of the control
    ControlKind kind() const override { return ControlKind::timer; }

    // Milliseconds between ticks; 0 (or less) stops the timer.
    void setPeriod(int milliseconds);
    int period() const;

    void onTick(std::function<void()> handler);
    // Test hook: runs the tick handler now, on the GUI thread.
    void tickNow();

  protected:
    friend class Window;
    Timer();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform::gui
