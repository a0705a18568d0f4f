/*
 * Keeps a page count and a 1-based current page in Settings. apply() brings a QStackedWidget in
 * line with them by adding blank page widgets and selecting the current one. Setters change
 * Settings on the GUI thread and re-apply only when the widget exists. createWidget applies once
 * at creation, so values set before then take effect there.
 */
#include "platform/gui/tab_control.h"

#include <QStackedWidget>

#include "platform/gui/control_impl.h"
#include "platform/gui/marshal.h"

namespace platform::gui {

struct TabControl::Settings {
    int pages = 0;
    // Starts at 1 even while there are no pages; apply skips it until page 1 exists.
    int current = 1;
};

namespace {

void apply(QStackedWidget& stack, const TabControl::Settings& settings) {
    while (stack.count() < settings.pages) stack.addWidget(new QWidget(&stack));
    // Example: current 3 with 2 pages leaves the stack's index unchanged.
    if (settings.current >= 1 && settings.current <= stack.count()) {
        stack.setCurrentIndex(settings.current - 1);
    }
}

}  // namespace

TabControl::TabControl() : settings_(std::make_shared<Settings>()) {}

QWidget* TabControl::createWidget(QWidget* parent) {
    auto* stack = new QStackedWidget(parent);
    apply(*stack, *settings_);
    return stack;
}

std::shared_ptr<Control> TabControl::makeCopy() const {
    auto copy = std::shared_ptr<TabControl>(new TabControl());
    *copy->settings_ = *settings_;
    return copy;
}

void TabControl::setPageCount(int pages) {
    run_on_gui([&] {
        // Example: setPageCount(3) then setPageCount(2) keeps 3.
        settings_->pages = std::max(settings_->pages, pages);
        if (auto* stack = static_cast<QStackedWidget*>(widget())) apply(*stack, *settings_);
    });
}

int TabControl::pageCount() const {
    return call_on_gui([&] { return settings_->pages; });
}

void TabControl::setCurrentPage(int page) {
    run_on_gui([&] {
        // Checked against the requested count, which apply has already turned into page widgets
        // whenever the stack exists.
        if (page < 1 || page > settings_->pages) return;
        settings_->current = page;
        if (auto* stack = static_cast<QStackedWidget*>(widget())) apply(*stack, *settings_);
    });
}

int TabControl::currentPage() const {
    return call_on_gui([&] { return settings_->current; });
}

// No GUI-thread hop: it reads the stack directly, and returns nullptr before the widget is made.
QWidget* TabControl::pageWidget(int page) const {
    auto* stack = static_cast<QStackedWidget*>(widget());
    if (stack == nullptr || page < 1 || page > stack->count()) return nullptr;
    return stack->widget(page - 1);
}

}  // namespace platform::gui
