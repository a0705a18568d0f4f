/*
 * A timer control with no widget of its own. createWidget makes a QTimer owned by the window's
 * widget, connects its timeout to the shared Settings' tick handler, and returns nullptr. Period
 * and handler live in Settings, so values set before the window is built take effect when the
 * QTimer is made. apply() starts or stops the QTimer to match the period.
 */
#include "platform/gui/timer.h"

#include <QPointer>
#include <QTimer>

#include "platform/gui/control_impl.h"
#include "platform/gui/marshal.h"

namespace platform::gui {

struct Timer::Settings {
    int period = 0;
    std::function<void()> tick;
    // Becomes null once the window deletes the QTimer, and apply then does nothing.
    QPointer<QTimer> timer;
};

namespace {

void apply(Timer::Settings& settings) {
    if (!settings.timer) return;
    if (settings.period > 0) {
        // start() restarts the interval even when the timer is already running.
        settings.timer->start(settings.period);
    } else {
        settings.timer->stop();
    }
}

void run_tick(const std::shared_ptr<Timer::Settings>& settings) {
    auto handler = settings->tick;  // the handler may replace itself or stop the timer
    if (handler) handler();
}

}  // namespace

Timer::Timer() : settings_(std::make_shared<Settings>()) {}

QWidget* Timer::createWidget(QWidget* parent) {
    auto* timer = new QTimer(parent);  // goes with the window
    auto settings = settings_;
    // The QTimer is the connection's context, so the connection ends with it. The lambda holds its
    // own reference to Settings.
    QObject::connect(timer, &QTimer::timeout, timer, [settings] { run_tick(settings); });
    settings_->timer = timer;
    apply(*settings_);
    // No widget, so the window neither places nor shows anything for this control.
    return nullptr;
}

std::shared_ptr<Control> Timer::makeCopy() const {
    auto copy = std::shared_ptr<Timer>(new Timer());
    // The QTimer isn't copied: the copy gets its own when its createWidget runs.
    copy->settings_->period = settings_->period;
    copy->settings_->tick = settings_->tick;
    return copy;
}

void Timer::setPeriod(int milliseconds) {
    run_on_gui([&] {
        // Example: -5 is stored as 0, which stops the timer.
        settings_->period = std::max(0, milliseconds);
        apply(*settings_);
    });
}

int Timer::period() const {
    return call_on_gui([&] { return settings_->period; });
}

void Timer::onTick(std::function<void()> handler) {
    run_on_gui([&] { settings_->tick = std::move(handler); });
}

void Timer::tickNow() {
    run_on_gui([&] { run_tick(settings_); });
}

}  // namespace platform::gui
