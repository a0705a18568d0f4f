#include "platform/gui/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <mutex>

#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"

namespace platform::gui {
namespace {

std::mutex browser_hook_lock;  // guards the two below
bool recording_opens = false;
std::vector<Text> opened;

}  // namespace

bool open_in_browser(const Text& address) {
    const QUrl url(to_qstring(address).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        return false;
    }
    {
        std::lock_guard lock(browser_hook_lock);
        if (recording_opens) {
            opened.push_back(address);
            return true;
        }
    }
    return call_on_gui([&] { return QDesktopServices::openUrl(url); });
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

void record_browser_opens(bool on) {
    std::lock_guard lock(browser_hook_lock);
    recording_opens = on;
}

std::vector<Text> recorded_browser_opens() {
    std::lock_guard lock(browser_hook_lock);
    return opened;
}

}  // namespace platform::gui
