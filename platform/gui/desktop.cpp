/*
 * Gives callers on any thread the browser, the clipboard and the screen's free area, passing Text
 * and Rect values in and out. The clipboard and screen queries run inside call_on_gui or
 * run_on_gui. open_in_browser checks the address with web_address before dispatching and again on
 * the GUI thread, so a refused address never reaches Qt's desktop services. The recording hook's
 * flag and list are shared under browser_hook_lock; while the flag is on, accepted addresses are
 * appended to the list instead of being opened. moved_within is plain arithmetic on rectangles and
 * touches no Qt state.
 */
#include "platform/gui/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"

namespace platform::gui {
namespace {

std::mutex browser_hook_lock;  // guards the two below
bool recording_opens = false;
std::vector<Text> opened;

}  // namespace

namespace {

std::optional<QUrl> web_address(const Text& address) {
    QUrl url(to_qstring(address).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        return std::nullopt;
    }
    return url;
}

}  // namespace

bool open_in_browser(const Text& address) {
    if (!web_address(address)) return false;
    {
        std::lock_guard lock(browser_hook_lock);
        // The lock is released before call_on_gui, so the GUI thread is never waited on while it
        // is held; a recorded address counts as opened and returns true.
        if (recording_opens) {
            opened.push_back(address);
            return true;
        }
    }
    // The address crosses as text: Qt objects are made and dropped on the GUI thread only.
    return call_on_gui([&] {
        const auto url = web_address(address);
        // False when the address no longer parses or when openUrl itself fails.
        return url && QDesktopServices::openUrl(*url);
    });
}

void set_clipboard_text(const Text& text) {
    run_on_gui([&] {
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(to_qstring(text));
    });
}

Text clipboard_text() {
    return call_on_gui([&] {
        auto* clipboard = QGuiApplication::clipboard();
        return clipboard ? from_qstring(clipboard->text()) : Text();
    });
}

Rect available_screen_area(int x, int y) {
    return call_on_gui([&] {
        QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        // With no primary screen either, the empty Rect makes moved_within leave a frame where it
        // is.
        if (screen == nullptr) return Rect{};
        const QRect area = screen->availableGeometry();
        return Rect{area.x(), area.y(), area.width(), area.height()};
    });
}

Rect moved_within(const Rect& frame, const Rect& area) {
    if (area.width <= 0 || area.height <= 0) return frame;
    // The far edge first, then the near one: when the frame does not fit, its left and top stay
    // on the screen (the window's cover and name).
    const auto fit = [](int start, int length, int area_start, int area_length) {
        // Clamps the start to the far limit, then to the near one; with area 0..1000, a frame at
        // 900 of length 200 gives min(900, 800) = 800, and one at 50 of length 1200 gives min(50,
        // -200) = -200, raised to 0.
        return std::max(area_start, std::min(start, area_start + area_length - length));
    };
    return Rect{fit(frame.left, frame.width, area.left, area.width),
                fit(frame.top, frame.height, area.top, area.height), frame.width, frame.height};
}

void record_browser_opens(bool on) {
    std::lock_guard lock(browser_hook_lock);
    recording_opens = on;
}

std::vector<Text> recorded_browser_opens() {
    std::lock_guard lock(browser_hook_lock);
    // Returned by value, so the caller holds a copy taken under the lock.
    return opened;
}

}  // namespace platform::gui
