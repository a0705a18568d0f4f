/*
 * Keeps the items in a vector behind a mutex. Each method locks it and works on the caller's
 * thread, with no widget and no GUI round trip; items() returns a copy.
 */
#include "platform/gui/data_list.h"

namespace platform::gui {

DataList::DataList() = default;

QWidget* DataList::createWidget(QWidget*) {
    return nullptr;
}

// The copy starts empty: the items are the list's content, not its settings.
std::shared_ptr<Control> DataList::makeCopy() const {
    return std::shared_ptr<DataList>(new DataList());
}

int DataList::add(const Text& text) {
    std::lock_guard lock(items_lock_);
    items_.push_back(text);
    // The count is read under the same lock, so it includes this item even when other threads add
    // items at the same time; adding to an empty list returns 1.
    return static_cast<int>(items_.size());
}

int DataList::count() const {
    std::lock_guard lock(items_lock_);
    return static_cast<int>(items_.size());
}

Text DataList::item(int index) const {
    std::lock_guard lock(items_lock_);
    if (index < 0 || index >= static_cast<int>(items_.size())) return {};
    return items_[static_cast<std::size_t>(index)];
}

std::vector<Text> DataList::items() const {
    std::lock_guard lock(items_lock_);
    return items_;
}

void DataList::clear() {
    std::lock_guard lock(items_lock_);
    items_.clear();
}

}  // namespace platform::gui
