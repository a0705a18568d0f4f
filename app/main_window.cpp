/*
 * Builds the single main window form: a 785-by-502 window with five stacked side labels, an
 * off-screen selection-bar template, a seven-page tab control and the controls of each page. Small
 * helpers convert names and texts to GBK and apply the shared font and dark text colour. The built
 * MainWindow is owned by a file-level pointer and reached through main_window(). load() builds the
 * form first and only then loads the window, so the created handler bound at the end of build_form
 * finds every control in place; the test hook builds without loading.
 */
#include "app/main_window.h"

#include "app/download/progress_writer.h"
#include "app/gbk.h"
#include "app/main_window_setup.h"
#include "app/program_entry.h"
#include "app/search/category_browse.h"
#include "app/search/details_window.h"
#include "app/search/keyword_search.h"
#include "app/search/navigation.h"
#include "app/settings/browse_picture.h"
#include "app/settings/settings_page.h"
#include "app/settings/site_settings.h"

namespace app {

namespace {

// Owns the one MainWindow; each call to load() or the test hook replaces it, destroying the
// previous one.
std::unique_ptr<MainWindow> the_main_window;

// The skin: the forms leave colours and pictures to us.
constexpr gui::Colour text_dark = 0x2D2D2D;
constexpr gui::Colour side_bar_background = 0xF3EEEA;  // light blue-grey (0x00BBGGRR)
constexpr gui::Colour selection_bar_colour = 0x2D2D2D;

// Every caller gets the same face; only the size varies.
gui::Font ui_font(int size) {
    return gui::Font{gbk(u8"微软雅黑 Light"), size};
}

// Puts a control on the given tab page, so w.tabs must already exist when this is called.
gui::Placement on_page(const MainWindow& w, int page) {
    return {w.tabs.get(), page};
}

// With the default placement the label goes on the window itself rather than on a tab page.
std::shared_ptr<gui::Label> make_label(gui::Window& window, std::u8string_view name,
                                       gui::Rect place, std::u8string_view text, int font_size,
                                       gui::Placement placement = {}) {
    auto label = window.add<gui::Label>(gbk(name), place, placement);
    label->setText(gbk(text));
    label->setFont(ui_font(font_size));
    label->setTextColor(text_dark);
    return label;
}

// Each side button is 120 by 52 at the left edge. With tops of 29, 81, 133, 185 and 237, the tops
// step by 52, so the five buttons touch without a gap.
std::shared_ptr<gui::Label> make_side_button(gui::Window& window, std::u8string_view name, int top,
                                             std::u8string_view text) {
    auto button = make_label(window, name, {0, top, 120, 52}, text, 18);
    button->setBackgroundColor(side_bar_background);
    button->setAlignment(4);  // centred
    return button;
}

// Genre buttons always go on page 4 and are bound to their click handler here.
std::shared_ptr<gui::Button> make_genre_button(MainWindow& w, std::u8string_view name,
                                               gui::Rect place, std::u8string_view caption,
                                               void (*handler)()) {
    auto button = w.window->add<gui::Button>(gbk(name), place, on_page(w, 4));
    button->setText(gbk(caption));
    button->setFont(ui_font(16));
    button->onClicked(handler);
    return button;
}

// The order matters: the tab control is added before any control placed on a page, and the
// window's own events are bound last.
void build_form(MainWindow& w) {
    w.window = gui::Window::create(gbk(u8"墨舟小说下载器"), {50, 50, 785, 502});
    gui::Window& window = *w.window;

    // The frame is created before the side buttons; the created handler later sets its title and
    // hides its maximize button.
    w.frame = window.add<gui::WindowFrame>(gbk(u8"窗口EX1"), {0, 0, 48, 48});

    w.side_bookshelf = make_side_button(window, u8"侧边按钮_书架", 29, u8"我的下载");
    w.side_search = make_side_button(window, u8"侧边按钮_搜索", 81, u8"搜索");
    w.side_category = make_side_button(window, u8"侧边按钮_分类", 133, u8"分类");
    w.side_settings = make_side_button(window, u8"侧边按钮_设置", 185, u8"设置");
    w.side_about = make_side_button(window, u8"侧边按钮_关于", 237, u8"关于");
    w.side_bookshelf->onMouseEntered(handle_side_bookshelf_hover);
    w.side_search->onMouseEntered(handle_side_search_hover);
    w.side_category->onMouseEntered(handle_side_category_hover);
    w.side_settings->onMouseEntered(handle_side_settings_hover);
    w.side_about->onMouseEntered(handle_side_about_hover);

    // The template of the five selection bars lies outside the window; its copies are hidden
    // until a side button shows its own.
    w.bar_template = window.add<gui::Picture>(gbk(u8"图片框_复制黑条"), {1, -760, 119, 5});
    w.bar_template->setBackgroundColor(selection_bar_colour);
    w.bar_template->setVisible(false);

    // Left edge 121 sits just past the 120-wide side buttons, and 121 + 664 = 785 fills the
    // window's width.
    w.tabs = window.add<gui::TabControl>(gbk(u8"选择夹EX1"), {121, 29, 664, 475});
    // Pages are numbered 1 to 7 in the on_page calls below; starting on page 1 shows the bookshelf
    // first.
    w.tabs->setPageCount(7);
    w.tabs->setCurrentPage(1);

    // Has no place on the form; it only drives handle_progress_timer_tick.
    w.progress_timer = window.add<gui::Timer>(gbk(u8"检测下载进度"), {});
    w.progress_timer->onTick(handle_progress_timer_tick);
    // The negative top keeps this list out of the visible area; it is not on a tab page.
    w.download_queue = window.add<gui::DataList>(gbk(u8"列表框1"), {352, -152, 144, 128});

    // Page 1: the bookshelf, hidden behind the hint until the first book is queued.
    w.bookshelf =
        window.add<gui::IconList>(gbk(u8"图标列表框EX2"), {-1, 0, 665, 469}, on_page(w, 1));
    w.bookshelf->setVisible(false);
    w.hint = make_label(window, u8"标签_提示", {2, 56, 658, 56}, u8"目前暂无下载任务，快去添加吧",
                        22, on_page(w, 1));
    w.hint->setAlignment(4);

    // Page 2: keyword search.
    w.keyword_box = window.add<gui::EditBox>(gbk(u8"编辑框1"), {112, 40, 379, 30}, on_page(w, 2));
    w.search_button = window.add<gui::Button>(gbk(u8"搜索"), {491, 40, 57, 30}, on_page(w, 2));
    w.keyword_box->setFont(ui_font(16));
    w.search_button->setText(gbk(u8"搜索"));
    w.search_button->setFont(ui_font(14));
    w.search_button->onClicked(handle_search_button_click);

    // Page 3: settings.
    w.folder_label =
        make_label(window, u8"标签EX1", {47, 43, 144, 48}, u8"小说下载路径：", 16, on_page(w, 3));
    w.folder_box = window.add<gui::EditBox>(gbk(u8"编辑框2"), {181, 52, 314, 29}, on_page(w, 3));
    w.folder_box->setFont(ui_font(14));
    w.browse_folder =
        window.add<gui::Picture>(gbk(u8"打开浏览框"), {500, 52, 30, 29}, on_page(w, 3));
    w.browse_folder->setPicture(browse_folder_png());
    // The press details are discarded because the handler takes no arguments.
    w.browse_folder->onLeftButtonPressed([](gui::MousePress) { handle_browse_folder_press(); });

    // Page 4: the six genres.
    w.genre_fantasy = make_genre_button(w, u8"分类_玄幻魔法", {112, 48, 88, 48}, u8"玄幻魔法",
                                        handle_category_fantasy_click);
    w.genre_wuxia = make_genre_button(w, u8"分类_武侠仙侠", {288, 48, 88, 48}, u8"武侠仙侠",
                                      handle_category_wuxia_click);
    w.genre_urban = make_genre_button(w, u8"分类_都市言情", {456, 48, 88, 48}, u8"都市言情",
                                      handle_category_urban_click);
    w.genre_history = make_genre_button(w, u8"分类_历史军事", {112, 152, 88, 48}, u8"历史军事",
                                        handle_category_history_click);
    w.genre_online_games = make_genre_button(w, u8"分类_网游动漫", {288, 152, 88, 48}, u8"网游动漫",
                                             handle_category_online_games_click);
    w.genre_scifi = make_genre_button(w, u8"分类_科幻末日", {456, 152, 88, 48}, u8"科幻末日",
                                      handle_category_scifi_click);

    // Page 5: about.
    w.about_name =
        make_label(window, u8"标签EX2", {-1, 19, 664, 48}, u8"墨舟小说下载器", 20, on_page(w, 5));
    w.about_name->setAlignment(4);
    w.about_version =
        make_label(window, u8"标签3", {75, 75, 224, 28}, u8"版本：1.3", 16, on_page(w, 5));
    w.about_contact =
        make_label(window, u8"标签1", {40, 115, 287, 28}, u8"电子邮箱：", 16, on_page(w, 5));
    // Replaces the text set by make_label with the same prefix followed by
    // settings::contact_address.
    w.about_contact->setText(gbk(u8"电子邮箱：") + settings::contact_address);
    w.about_updated = make_label(window, u8"标签5", {13, 156, 330, 28},
                                 u8"最新更新时间：2016.11.13", 16, on_page(w, 5));
    w.about_message = make_label(
        window, u8"标签2", {22, 197, 647, 94},
        u8"     作者留言：本软件还有很多的不足的地方，欢迎大家发送邮箱提交宝贵的意见和建议。", 16,
        on_page(w, 5));
    w.about_message->setWordWrap(true);

    // Page 6: the result list with its back button and pager.
    w.results = window.add<gui::IconList>(gbk(u8"图标列表框EX1"), {0, 27, 664, 448}, on_page(w, 6));
    w.results->onItemClicked(handle_result_item_click);
    w.back_button = window.add<gui::Button>(gbk(u8"按钮EX1"), {7, 2, 15, 25}, on_page(w, 6));
    w.back_button->onClicked(handle_back_click);
    w.previous_page =
        make_label(window, u8"上一页", {509, 1, 48, 27}, u8"上一页", 14, on_page(w, 6));
    // The pager labels act as buttons through their left-press events.
    w.previous_page->onLeftButtonPressed([](gui::MousePress) { handle_previous_page_press(); });
    // Starts at "1"; the paging handlers read this text as the current page and write the new
    // number back.
    w.page_number = make_label(window, u8"当前的页数", {560, 1, 44, 27}, u8"1", 14, on_page(w, 6));
    w.page_number->setAlignment(4);
    w.next_page = make_label(window, u8"下一页", {607, 1, 48, 27}, u8"下一页", 14, on_page(w, 6));
    w.next_page->onLeftButtonPressed([](gui::MousePress) { handle_next_page_press(); });

    // Page 7: the loading page.
    w.loading_title =
        make_label(window, u8"标题_加载", {215, 211, 192, 40}, u8"正在搜寻中", 20, on_page(w, 7));
    w.loading_title->setAlignment(4);
    w.busy_picture =
        window.add<gui::Picture>(gbk(u8"图片框EX1"), {271, 123, 72, 72}, on_page(w, 7));

    // Kept off screen. The created handler copies it 300 times into chapter_buffers, as it copies
    // the bar template into the selection bars.
    w.remainder_buffer = window.add<gui::DataList>(gbk(u8"小说内容"), {-1, -500, 736, 376});

    // The created handler reads controls through main_window(), so it must run only after the
    // whole form above exists.
    window.onCreated(handle_main_window_creation);
    window.onAboutToBeDestroyed(handle_main_window_destruction);
}

}  // namespace

// Null until load() or the test hook has run.
MainWindow* main_window() {
    return the_main_window.get();
}

MainWindow& build_main_window_for_tests() {
    the_main_window = std::make_unique<MainWindow>();
    build_form(*the_main_window);
    return *the_main_window;
}

MainWindow& MainWindow::load() {
    // Assigned before build_form, so main_window() already returns this object while its controls
    // are being added.
    the_main_window = std::make_unique<MainWindow>();
    build_form(*the_main_window);
    // Loading runs the created handler, which needs the fully built form.
    the_main_window->window->load();
    return *the_main_window;
}

}  // namespace app
