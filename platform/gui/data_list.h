#pragma once
// A hidden list box that only holds data (the download queue, the chapter buffers): no widget,
// thread-safe by its own lock, no GUI round trip.
#include <mutex>
#include <vector>

#include "platform/gui/control.h"

namespace platform::gui {

class DataList : public Control {
  public:
    ControlKind kind() const override { return ControlKind::data_list; }

    // Appends an item; the new count.
    int add(const Text& text);
    int count() const;
    // 0-based; the empty text when out of range.
    Text item(int index) const;
    std::vector<Text> items() const;
    void clear();

  protected:
    friend class Window;
    DataList();
    QWidget* createWidget(QWidget* parent) override;
    std::shared_ptr<Control> makeCopy() const override;

  private:
    mutable std::mutex items_lock_;  // guards items_
    std::vector<Text> items_;
};

}  // namespace platform::gui
