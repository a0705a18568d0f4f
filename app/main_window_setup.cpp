#include "app/main_window_setup.h"

#include <optional>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/settings/startup_checks.h"
#include "platform/files/folders.h"
#include "platform/gui/desktop.h"
#include "platform/gui/image_group.h"
#include "platform/text/gbk_text.h"
#include "platform/threads/workers.h"

namespace app {

namespace text = platform::text;
namespace files = platform::files;
using platform::threads::start_worker_thread;

namespace {

constexpr gui::Colour text_dark = 0x2D2D2D;
constexpr int bar_count = sidebar_bar_count;
constexpr int chapter_buffer_copies = 300;

gui::Font font(std::u8string_view face, int size) { return gui::Font{gbk(face), size}; }

// The form's place where the window fits; on a small screen, or a large scale, moved just
// enough to lie wholly within the free area of its screen, so that no button is out of reach.
void place_on_screen(gui::Window& window) {
    const gui::Rect frame = window.frameGeometry();
    const gui::Rect fitted =
        gui::moved_within(frame, gui::available_screen_area(frame.left, frame.top));
    if (fitted != frame) window.setFrameGeometry(fitted);
}

}  // namespace

void handle_main_window_creation() {
    MainWindow& w = *main_window();
    start_worker_thread(check_connectivity_thread);
    build_sidebar_and_buffers();
    start_worker_thread(set_up_list_layouts_thread);
    w.frame->setTitleButtonShown(gui::WindowFrame::maximize_button, false);
    program_version.set("1.3");
    const Text title = gbk(u8"墨舟小说下载器") + program_version.get();
    w.frame->setTitle(title);
    w.window->setTitle(title);
    create_directory_path(gbk(u8"C:\\Novel reading"));
    create_directory_path(gbk(u8"C:\\Novel reading\\缓存"));
    shelf_cover_images->create(55, 74);
    start_worker_thread(check_for_update_thread);
    place_on_screen(*w.window);
}

void build_sidebar_and_buffers() {
    MainWindow& w = *main_window();
    for (int k = 0; k < bar_count; ++k) {
        sidebar_bars[k] = gui::copy_control(w.bar_template->ref());
        if (auto bar = gui::control<gui::Picture>(sidebar_bars[k])) bar->setTop(76 + 52 * k);
    }
    for (int slot = 1; slot <= chapter_buffer_copies; ++slot) {
        chapter_buffers[slot] = gui::copy_control(w.remainder_buffer->ref());
    }
    if (auto bar = gui::control<gui::Picture>(sidebar_bars[0])) bar->setVisible(true);
}

int create_directory_path(const Text& path_given) {
    if (text::trim_spaces(path_given).empty()) return -1;
    Text path = path_given;
    if (!path.empty() && path.back() == '\\' && text::is_char_start(path, path.size() - 1)) {
        path.pop_back();
    }
    if (files::folder_exists(path)) return 0;

    const std::vector<Text> pieces = text::split(path, "\\");
    if (pieces.empty()) return -1;
    Text current = pieces[0];  // the drive, neither tested nor created
    std::optional<Text> undo_folder;
    bool undo_folder_made = false;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        current += "\\" + pieces[k];
        if (files::folder_exists(current)) {
            if (k + 1 < pieces.size()) undo_folder = current + "\\" + pieces[k + 1];
            continue;
        }
        if (!files::create_folder(current)) {
            // Take back what this call made below the deepest folder that already existed, and
            // only that: a file standing where a folder should go is the user's, not ours.
            if (undo_folder && undo_folder_made) files::remove_folder_recursively(*undo_folder);
            return -1;
        }
        if (undo_folder && current == *undo_folder) undo_folder_made = true;
    }
    return 1;
}

void set_up_list_layouts() {
    MainWindow& w = *main_window();
    const gui::Font song_16 = font(u8"宋体", 16);
    const gui::Font song_14 = font(u8"宋体", 14);
    const gui::Font yahei_18 = font(u8"微软雅黑 Light", 18);
    const gui::Colour title_blue = 0x956C00;

    // ResultItem: cover, title, author, latest chapter, introduction.
    w.results->addPartLayout({1, 1, 0, 10, 110, 150, {}, {}, {}, {}});
    w.results->addPartLayout({2, 0, 115, 11, 185, 30, {}, {}, song_16, title_blue});
    w.results->addPartLayout({3, 0, 115, 32, 185, 30, {}, {}, song_14, text_dark});
    w.results->addPartLayout({4, 0, 115, 52, 185, 30, {}, {}, song_14, text_dark});
    w.results->addPartLayout({5, 0, 115, 72, 185, 82, true, {}, song_14, text_dark});

    // ShelfItem: cover, title, author, progress, status.
    w.bookshelf->addPartLayout({1, 1, 20, 3, 55, 74, {}, {}, {}, {}});
    w.bookshelf->addPartLayout({2, 0, 80, 0, 360, 50, false, {}, yahei_18, text_dark});
    w.bookshelf->addPartLayout({3, 0, 80, 24, 360, 50, false, {}, yahei_18, text_dark});
    w.bookshelf->addPartLayout({4, 4, 83, 63, 450, 10, {}, {}, {}, {}});
    w.bookshelf->addPartLayout({5, 0, 388, 44, 150, 20, false, 7, {}, {}});
}

void set_up_list_layouts_thread() { set_up_list_layouts(); }

}  // namespace app
