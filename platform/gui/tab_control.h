#pragma once
// A tab control without page headers: pages are switched by the program (the side bar).
#include "platform/gui/control.h"

namespace platform::gui {

class TabControl : public Control {
  public:
    struct Settings;  // the run time's GUI-thread data of the control
    ControlKind kind() const override { return ControlKind::tab_control; }

    // Adds pages until there are `pages` (never removes any). Place controls on page n with
    // Placement{tab.get(), n}.
    void setPageCount(int pages);
    int pageCount() const;
    // 1-based; out-of-range values are ignored. Page 1 is current at first.
    void setCurrentPage(int page);
    int currentPage() const;

    // GUI thread: the widget of page n (1-based), nullptr when there is none.
    QWidget* pageWidget(int page) const;

  protected:
    friend class Window;
    TabControl();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform::gui
