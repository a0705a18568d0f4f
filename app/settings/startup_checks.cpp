#include "app/settings/startup_checks.h"

#include <string>
#include <vector>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/settings/site_settings.h"
#include "app/settings/update_text.h"
#include "platform/gui/desktop.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/program_end.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"
#include "webaccess/text_tools.h"

namespace app {
namespace {

// A request aborted because the program ends (or the check was stopped) tells nothing about
// the network or the update page: the check then reports nothing.
bool cut_short() {
    return platform::threads::stop_requested() || platform::gui::program_ending();
}

}  // namespace

void check_connectivity() {
    const Text answer = webaccess::http_request_text(Text(settings::connectivity_probe_host));
    if (!answer.empty() || cut_short()) return;
    platform::gui::message_box(gbk(u8"无法连接互联网"));
    platform::gui::end_program(0);
}

void check_connectivity_thread() {
    check_connectivity();
}

void check_for_update() {
    const Text page = webaccess::http_request_text(Text(settings::update_page_url));
    if (cut_short()) return;
    const Text update_text = webaccess::text_between(page, "#FFFFFF;\">", "</span>");
    const std::optional<UpdateInfo> info = parse_update_text(update_text);
    if (!info || info->latest_version == program_version.get()) return;

    platform::gui::message_box(update_message(*info), gbk(u8"最新版本") + info->latest_version);
    // The page comes over plain HTTP: only a web address may reach the browser, never a
    // local file or a program.
    if (is_web_address(info->download_url)) platform::gui::open_in_browser(info->download_url);
    platform::gui::end_program(0);
}

void check_for_update_thread() {
    check_for_update();
}

}  // namespace app
