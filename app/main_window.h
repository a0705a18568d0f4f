#pragma once
// The main window and every control of its form.
//
// The form is built once by MainWindow::load(); the controls are reached from any thread
// through main_window() (each control hands its work to the GUI thread itself).
#include <array>
#include <memory>

#include "platform/gui/button.h"
#include "platform/gui/data_list.h"
#include "platform/gui/edit_box.h"
#include "platform/gui/icon_list.h"
#include "platform/gui/label.h"
#include "platform/gui/picture.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/timer.h"
#include "platform/gui/window.h"
#include "platform/gui/window_frame.h"

namespace app {

namespace gui = platform::gui;

struct MainWindow {
    std::shared_ptr<gui::Window> window;

    std::shared_ptr<gui::WindowFrame> frame;          // "窗口EX1"
    std::shared_ptr<gui::Label> side_bookshelf;       // "侧边按钮_书架"
    std::shared_ptr<gui::Label> side_search;          // "侧边按钮_搜索"
    std::shared_ptr<gui::Label> side_category;        // "侧边按钮_分类"
    std::shared_ptr<gui::Label> side_settings;        // "侧边按钮_设置"
    std::shared_ptr<gui::Label> side_about;           // "侧边按钮_关于"
    std::shared_ptr<gui::Picture> bar_template;       // "图片框_复制黑条"
    std::shared_ptr<gui::TabControl> tabs;            // "选择夹EX1"
    std::shared_ptr<gui::Timer> progress_timer;       // "检测下载进度"
    std::shared_ptr<gui::DataList> download_queue;    // "列表框1"

    // page 1, tab_bookshelf
    std::shared_ptr<gui::IconList> bookshelf;         // "图标列表框EX2"
    std::shared_ptr<gui::Label> hint;                 // "标签_提示"
    // page 2, tab_search
    std::shared_ptr<gui::EditBox> keyword_box;        // "编辑框1"
    std::shared_ptr<gui::Button> search_button;       // "搜索"
    // page 3, tab_settings
    std::shared_ptr<gui::Label> folder_label;         // "标签EX1"
    std::shared_ptr<gui::EditBox> folder_box;         // "编辑框2"
    std::shared_ptr<gui::Picture> browse_folder;      // "打开浏览框"
    // page 4, tab_categories
    std::shared_ptr<gui::Button> genre_fantasy;       // "分类_玄幻魔法"
    std::shared_ptr<gui::Button> genre_wuxia;         // "分类_武侠仙侠"
    std::shared_ptr<gui::Button> genre_urban;         // "分类_都市言情"
    std::shared_ptr<gui::Button> genre_history;       // "分类_历史军事"
    std::shared_ptr<gui::Button> genre_online_games;  // "分类_网游动漫"
    std::shared_ptr<gui::Button> genre_scifi;         // "分类_科幻末日"
    // page 5, tab_about
    std::shared_ptr<gui::Label> about_name;           // "标签EX2"
    std::shared_ptr<gui::Label> about_version;        // "标签3"
    std::shared_ptr<gui::Label> about_contact;        // "标签1"
    std::shared_ptr<gui::Label> about_updated;        // "标签5"
    std::shared_ptr<gui::Label> about_message;        // "标签2"
    // page 6, tab_results
    std::shared_ptr<gui::IconList> results;           // "图标列表框EX1"
    std::shared_ptr<gui::Button> back_button;         // "按钮EX1"
    std::shared_ptr<gui::Label> previous_page;        // "上一页"
    std::shared_ptr<gui::Label> page_number;          // "当前的页数"
    std::shared_ptr<gui::Label> next_page;            // "下一页"
    // page 7, tab_loading
    std::shared_ptr<gui::Label> loading_title;        // "标题_加载"
    std::shared_ptr<gui::Picture> busy_picture;       // "图片框EX1"
    // off the visible area
    std::shared_ptr<gui::DataList> remainder_buffer;  // "小说内容"

    // GUI thread: builds the form, binds its events and loads it (the created handler runs
    // inside). The window stays reachable through main_window() until the program ends.
    static MainWindow& load();
};

// The loaded main window; nullptr before load().
MainWindow* main_window();

// Test hook: builds the form without loading it (no created handler, nothing shown).
MainWindow& build_main_window_for_tests();

}  // namespace app
