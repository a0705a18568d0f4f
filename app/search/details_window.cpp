#include "app/search/details_window.h"

#include <mutex>
#include <string>
#include <vector>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/search/book_page_counts.h"
#include "app/search/results.h"
#include "app/search/skin_pictures.h"
#include "app/settings/site_settings.h"
#include "platform/gui/desktop.h"
#include "platform/gui/marshal.h"
#include "platform/text/gbk_text.h"
#include "platform/threads/workers.h"
#include "webaccess/http_request.h"
#include "webaccess/win_wrappers.h"

namespace app {

namespace threads = platform::threads;
namespace site = app::settings;

namespace {

constexpr gui::Colour caption_colour = 0x2D2D2D;
constexpr std::uint32_t colour_key_white = 0xFFFFFF;
constexpr int cursor_offset_top = 180;
constexpr int cursor_offset_left = 260;

std::mutex open_window_lock;  // guards open_window
std::shared_ptr<DetailsWindow> open_window;

gui::Font caption_font(int size) {
    return gui::Font{gbk(u8"微软雅黑 Light"), size};
}

std::shared_ptr<gui::Label> make_caption(DetailsWindow& d, std::u8string_view name, gui::Rect place,
                                         std::u8string_view text) {
    auto label = d.window->add<gui::Label>(gbk(name), place, {d.background.get()});
    label->setText(gbk(text));
    label->setFont(caption_font(16));
    label->setTextColor(caption_colour);
    return label;
}

bool contains(const Text& address, const char* substring) {
    return platform::text::find(address, substring) != -1;
}

// The window a loader works for, set when the window starts it.
thread_local std::shared_ptr<DetailsWindow> loader_window;

std::shared_ptr<DetailsWindow> window_of_this_loader() {
    return loader_window ? loader_window : details_window();
}

// Starts a loader of d; 0 once d is closing. Registered under the lock that the close takes, so
// a loader that another loader is starting at the moment of the close is either stopped by it
// or never started.
threads::Handle start_loader(const std::shared_ptr<DetailsWindow>& d, void (*routine)()) {
    std::lock_guard lock(d->loaders_lock);
    if (d->closing) return 0;
    // The window may be closed while the loader runs, leaving the loader the last reference.
    const threads::Handle loader =
        threads::start_worker_thread([window = gui::released_on_gui(d), routine] {
            loader_window = window;
            routine();
            loader_window.reset();
        });
    if (loader != 0) d->loaders.push_back(loader);
    return loader;
}

// GUI thread, before the window goes: the loaders are asked to stop and not waited for. Their
// control calls are dropped on the GUI thread from now on, and their requests abort.
void end_details_workers(DetailsWindow& d) {
    std::vector<threads::Handle> loaders;
    {
        std::lock_guard lock(d.loaders_lock);
        d.closing = true;
        loaders.swap(d.loaders);
    }
    for (threads::Handle loader : loaders) {
        if (loader == d.cover_loader && d.cover_awaited) continue;  // finishes for its row
        threads::request_stop(loader);
    }
}

// The window's place is the pointer less (260, 180), moved just enough to lie on the screen.
void place_at_pointer(gui::Window& window, webaccess::POINT pointer) {
    webaccess::move_window(&window, pointer.y - cursor_offset_top, pointer.x - cursor_offset_left);
    const gui::Rect frame = window.frameGeometry();
    const gui::Rect fitted =
        gui::moved_within(frame, gui::available_screen_area(pointer.x, pointer.y));
    if (fitted != frame) webaccess::move_window(&window, fitted.top, fitted.left);
}

}  // namespace

std::shared_ptr<DetailsWindow> DetailsWindow::build() {
    auto d = std::make_shared<DetailsWindow>();
    d->window = gui::Window::create(gbk(u8"简介"), {0, 0, 512, 360});
    if (!d->window) return nullptr;
    gui::Window& window = *d->window;

    d->background = window.add<gui::Picture>(gbk(u8"图片框2"), {0, 0, 512, 360});
    d->background->setPicture(details_background_png());
    d->background->onLeftButtonPressed(handle_details_background_press);
    const gui::Placement inside{d->background.get()};

    d->close_button = window.add<gui::Button>(gbk(u8"图形按钮1"), {417, 0, 95, 77}, inside);
    d->close_button->setPicture(details_close_png());
    d->close_button->onClicked(handle_details_close_click);

    d->download_button = window.add<gui::Button>(gbk(u8"超级按钮1"), {0, 308, 512, 52}, inside);
    d->download_button->setText(gbk(u8"下载"));
    d->download_button->setFont(caption_font(20));
    d->download_button->onClicked(handle_download_button_click);

    d->title_label = make_caption(*d, u8"书名", {160, 24, 280, 24}, u8"书名：");
    d->author_label = make_caption(*d, u8"作者", {160, 69, 280, 24}, u8"作者：");
    d->chapter_count_label =
        make_caption(*d, u8"章节数", {160, 111, 280, 24}, u8"共章节数：正在加载中");
    d->latest_chapter_label = make_caption(*d, u8"最新章节", {160, 152, 296, 24}, u8"最新章节：");
    d->intro_label = make_caption(*d, u8"简介", {32, 184, 448, 120}, u8"简介：");
    d->intro_label->setWordWrap(true);
    d->intro_label->setAlignment(0);
    d->intro_label->onLeftButtonPressed(handle_details_intro_press);

    // Over the background, which covers the whole window.
    d->cover = window.add<gui::Picture>(gbk(u8"图片框1"), {32, 24, 110, 150});
    d->cover->onLeftButtonPressed(handle_details_cover_press);

    window.onCreated(handle_details_window_creation);
    window.onAboutToBeDestroyed([weak = std::weak_ptr<DetailsWindow>(d)] {
        if (auto closed = weak.lock()) end_details_workers(*closed);
    });
    return d;
}

void DetailsWindow::when_cover_known(CoverWaiter waiter) {
    {
        std::lock_guard lock(cover_lock);
        if (cover_loader != 0 && !cover_loaded) {
            cover_waiters.push_back(std::move(waiter));
            cover_awaited = true;
            return;
        }
    }
    waiter(cover->picture());
}

std::shared_ptr<DetailsWindow> details_window() {
    std::lock_guard lock(open_window_lock);
    return open_window;
}

Text shown_book_url() {
    auto d = details_window();
    return d ? d->book_url : Text();
}

void handle_result_item_click(int item_index, int) {
    if (item_index < 1) return;
    selected_result_index = item_index;
    std::shared_ptr<DetailsWindow> d = DetailsWindow::build();
    if (!d) return;
    {
        std::lock_guard lock(open_window_lock);
        open_window = d;
    }
    d->window->loadModal();
    std::lock_guard lock(open_window_lock);
    if (open_window == d) open_window.reset();
}

void handle_details_window_creation() {
    std::shared_ptr<DetailsWindow> d = details_window();
    if (!d) return;
    webaccess::set_window_color_key(d->window.get(), colour_key_white);
    cursor_position = webaccess::get_cursor_position();
    place_at_pointer(*d->window, cursor_position);

    const int k = selected_result_index.load();
    const std::optional<SearchResult> result = result_at(k);
    if (!result) return;  // the set was replaced meanwhile: nothing to show or count
    d->result_index = k;
    d->book_url = result->book_url;
    d->cover_url = result->cover_url;

    // The window shows at once with its texts; the cover follows when it arrives.
    d->cover_loader = start_loader(d, load_details_cover_thread);

    static const Text title_prefix = gbk(u8"书名：");
    static const Text author_prefix = gbk(u8"作者：");
    static const Text latest_prefix = gbk(u8"最新章节：");
    static const Text intro_prefix = gbk(u8"简介：");
    d->title_label->setText(title_prefix + result->title);
    d->author_label->setText(result->author.compare(0, author_prefix.size(), author_prefix) == 0
                                 ? result->author
                                 : author_prefix + result->author);
    d->latest_chapter_label->setText(latest_prefix + result->latest_chapter);
    d->intro_label->setText(intro_prefix + result->intro);

    chapter_count_thread_handle = start_loader(d, load_chapter_count_thread);
}

void load_details_cover() {
    std::shared_ptr<DetailsWindow> d = window_of_this_loader();
    if (!d) return;
    const webaccess::Bytes cover = webaccess::http_request_bytes(d->cover_url);
    // Stopped: the window closed with no row waiting, or the program ends.
    if (!threads::keep_going()) return;
    if (!cover.empty()) d->cover->setPicture(cover);  // does nothing once the window is gone
    std::vector<DetailsWindow::CoverWaiter> waiters;
    {
        std::lock_guard lock(d->cover_lock);
        d->cover_loaded = true;
        waiters.swap(d->cover_waiters);
    }
    for (const DetailsWindow::CoverWaiter& waiter : waiters) waiter(cover);
}

void load_details_cover_thread() {
    load_details_cover();
}

void load_chapter_count() {
    std::shared_ptr<DetailsWindow> d = window_of_this_loader();
    if (!d) return;
    const Text address = d->book_url;
    int count = 0;

    if (contains(address, site::family_a_substring_1)) {
        const Text page = webaccess::http_request_text(address);
        if (!threads::keep_going()) return;
        count = count_family_a_chapters(page);
    }
    if (contains(address, site::family_a_substring_2)) {
        Text page = webaccess::http_request_text(address);
        if (!threads::keep_going()) return;
        count = count_family_a_chapters(page);
        // Written once, before the latest-chapter loader starts: starting it orders the write
        // before its read.
        d->book_page = std::move(page);
        const threads::Handle latest = start_loader(d, show_latest_chapter_thread);
        if (latest != 0) latest_chapter_thread_handle = latest;
    }
    if (contains(address, site::family_b_substring)) {
        const Text page = webaccess::http_request_text(address);
        if (!threads::keep_going()) return;
        count = count_family_b_chapters(page);
    }
    // A stopped loader's control calls are dropped on the GUI thread, so nothing reaches a
    // window that has been closed.
    static const Text count_prefix = gbk(u8"共章节数：");
    d->chapter_count_label->setText(count_prefix + std::to_string(count));
}

void load_chapter_count_thread() {
    load_chapter_count();
}

void show_latest_chapter() {
    std::shared_ptr<DetailsWindow> d = window_of_this_loader();
    if (!d || !threads::keep_going()) return;
    static const Text latest_prefix = gbk(u8"最新章节：");
    d->latest_chapter_label->setText(latest_prefix + latest_chapter_text(d->book_page));
}

void show_latest_chapter_thread() {
    show_latest_chapter();
}

void handle_details_close_click() {
    std::shared_ptr<DetailsWindow> d = details_window();
    if (!d) return;
    end_details_workers(*d);
    d->window->destroy();
}

void handle_details_background_press(gui::MousePress) {
    if (auto d = details_window()) d->window->beginDrag();
}

void handle_details_intro_press(gui::MousePress) {
    if (auto d = details_window()) d->window->beginDrag();
}

void handle_details_cover_press(gui::MousePress) {
    if (auto d = details_window()) d->window->beginDrag();
}

}  // namespace app
