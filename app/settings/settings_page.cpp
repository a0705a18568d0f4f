#include "app/settings/settings_page.h"

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/settings/download_folder.h"
#include "app/settings/unsaved_settings.h"
#include "platform/gui/dialogs.h"

namespace app {

namespace {

constexpr int settings_bar = 3;

void show_only_bar(int shown) {
    for (int k = 0; k < sidebar_bar_count; ++k) {
        if (auto bar = gui::control<gui::Control>(sidebar_bars[k])) bar->setVisible(k == shown);
    }
}

}  // namespace

void handle_side_settings_hover() {
    MainWindow* w = main_window();
    if (w == nullptr) return;
    show_only_bar(settings_bar);
    // Read anew each time, so that a folder chosen a moment ago shows.
    w->folder_box->setText(download_folder());
    w->tabs->setCurrentPage(static_cast<int>(TabPage::tab_settings));
}

void handle_browse_folder_press() {
    MainWindow* w = main_window();
    if (w == nullptr) return;
    const Text chosen = gui::choose_folder(gbk(u8"选择下载路径"));
    if (chosen.empty()) {
        gui::message_box(gbk(u8"路径不能为空"), gbk(u8"错误"));
        return;
    }
    w->folder_box->setText(chosen);
    // What the box holds right after the choice is stored; a hand edit never is.
    if (const auto saved = choose_download_folder(w->folder_box->text()); !saved) {
        gui::message_box(unsaved_settings_message(settings_file_path(), saved));
    }
}

}  // namespace app
