#include "platform/gui/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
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
        if (recording_opens) {
            opened.push_back(address);
            return true;
        }
    }
    // The address crosses as text: Qt objects are made and dropped on the GUI thread only.
    return call_on_gui([&] {
        const auto url = web_address(address);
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

void record_browser_opens(bool on) {
    std::lock_guard lock(browser_hook_lock);
    recording_opens = on;
}

std::vector<Text> recorded_browser_opens() {
    std::lock_guard lock(browser_hook_lock);
    return opened;
}

}  // namespace platform::gui
