#pragma once
// The status text (part 5) of a bookshelf row: "等待下载", "准备下载中,请稍等片刻...", "开始下载",
// "已下载：N%", "正在写出小说内容", then "下载完成" (with the missing chapters named), "下载失败"
// (also "下载失败，章节目录不全") or "写出失败".
#include <functional>

#include "platform/gui/types.h"
#include "webaccess/types.h"

namespace app::download {

// Any thread; the row is 1-based.
void show_book_status(int row, const webaccess::Text& status);
// A final failure ("下载失败", "写出失败"): the status, and the row's bar drawn full in the
// failure colour, so that the row never looks like a finished book.
void show_book_failed(int row, const webaccess::Text& status);
inline constexpr platform::gui::Colour failed_bar_colour = 0x3C3CD9;  // red, as 0x00BBGGRR
// The row of the book being downloaded: queue_position + 1.
void show_current_book_status(const webaccess::Text& status);

// Test hook: called after every status change, on the thread that made it. Set it while no
// download runs; an empty function removes it.
using StatusObserver = std::function<void(int row, const webaccess::Text& status)>;
void set_status_observer(StatusObserver observer);

}  // namespace app::download
