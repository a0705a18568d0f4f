#pragma once
// The details window of one result: cover, title, author, chapter count, latest chapter and
// introduction, with the download button that puts the book on the bookshelf.
//
// A new window is built from its form at every opening and shown modally with its texts; the
// cover, the chapter count and the latest chapter load on workers (the window's loaders).
// Closing the window asks its loaders to stop and starts no new one; it does not wait for them:
// a stopped loader's control calls are dropped on the GUI thread, so nothing reaches the window
// after the close, and no other event can run in the middle of the close. The one exception is
// a cover loader that a bookshelf row waits for: it finishes for the row (its calls on the
// closed window's controls do nothing).
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui/button.h"
#include "platform/gui/label.h"
#include "platform/gui/picture.h"
#include "platform/gui/window.h"
#include "platform/threads/workers.h"
#include "webaccess/types.h"

namespace app {

namespace gui = platform::gui;
using webaccess::Text;

struct DetailsWindow {
    std::shared_ptr<gui::Window> window;               // "简介": frameless, 512 by 360
    std::shared_ptr<gui::Picture> background;          // "图片框2", holds the controls below
    std::shared_ptr<gui::Button> close_button;         // "图形按钮1"
    std::shared_ptr<gui::Button> download_button;      // "超级按钮1", caption "下载"
    std::shared_ptr<gui::Label> title_label;           // "书名"
    std::shared_ptr<gui::Label> author_label;          // "作者"
    std::shared_ptr<gui::Label> chapter_count_label;   // "章节数"
    std::shared_ptr<gui::Label> latest_chapter_label;  // "最新章节"
    std::shared_ptr<gui::Label> intro_label;           // "简介"
    std::shared_ptr<gui::Picture> cover;               // "图片框1"

    // The result shown, taken when the window opened (GUI thread): the result set may be
    // replaced while the window is open, the shown book stays this one.
    int result_index = 0;
    Text book_url;
    Text cover_url;

    std::mutex loaders_lock;  // guards closing and loaders
    bool closing = false;
    std::vector<platform::threads::Handle> loaders;

    // The cover loader hands the cover to the rows queued before it arrived.
    using CoverWaiter = std::function<void(const webaccess::Bytes& cover)>;
    std::mutex cover_lock;      // guards cover_loaded and cover_waiters
    bool cover_loaded = false;  // the loader has shown the cover, or found none
    std::vector<CoverWaiter> cover_waiters;
    platform::threads::Handle cover_loader = 0;  // GUI thread; 0: no cover is coming
    bool cover_awaited = false;                  // GUI thread: the close lets the loader finish

    // This window's book page, for its latest-chapter loader (started once the page is here).
    // Kept per window: a closed window's late lookup never reaches another window.
    Text book_page;

    // GUI thread: gives the cover to `waiter` now when it is known (empty bytes when there is
    // none), or once the loader has it, also after the window has closed.
    void when_cover_known(CoverWaiter waiter);

    // GUI thread: the form with its handlers bound, not loaded.
    static std::shared_ptr<DetailsWindow> build();
};

// The details window being shown, nullptr when none is open.
std::shared_ptr<DetailsWindow> details_window();
// The book_url of the book the open window shows; empty when none is open.
Text shown_book_url();

// Item `item_index` (1-based; 0 does nothing) of the result list clicked: opens the window for
// that result and returns once it is closed.
void handle_result_item_click(int item_index, int part_index);
void handle_details_window_creation();

// Loaders of the window: the cover, the chapter count and, for one site, the latest chapter.
// Each works for the window that started it (the open one when called on another thread).
void load_details_cover();
void load_details_cover_thread();
void load_chapter_count();
void load_chapter_count_thread();
void show_latest_chapter();
void show_latest_chapter_thread();

// Asks the window's loaders to stop (without waiting for them), then destroys the window.
void handle_details_close_click();
// Pressing the background, the introduction or the cover moves the window with the mouse.
void handle_details_background_press(gui::MousePress press);
void handle_details_intro_press(gui::MousePress press);
void handle_details_cover_press(gui::MousePress press);

// The bookshelf's handler of "超级按钮1".
void handle_download_button_click();

}  // namespace app
