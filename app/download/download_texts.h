#pragma once
// The download pipeline's own texts, as the GBK bytes the program holds internally.
// Each is checked against its UTF-8 spelling in the tests.
#include <string_view>

namespace app::download::gbk {

inline constexpr std::string_view status_waiting = "\xB5\xC8\xB4\xFD\xCF\xC2\xD4\xD8";  // 等待下载
// 准备下载中,请稍等片刻...  (ASCII comma and full stops)
inline constexpr std::string_view status_preparing =
    "\xD7\xBC\xB1\xB8\xCF\xC2\xD4\xD8\xD6\xD0,\xC7\xEB\xC9\xD4\xB5\xC8\xC6\xAC\xBF\xCC...";
inline constexpr std::string_view status_started = "\xBF\xAA\xCA\xBC\xCF\xC2\xD4\xD8";  // 开始下载
inline constexpr std::string_view status_progress_prefix =
    "\xD2\xD1\xCF\xC2\xD4\xD8\xA3\xBA";  // 已下载：
inline constexpr std::string_view status_writing =
    "\xD5\xFD\xD4\xDA\xD0\xB4\xB3\xF6\xD0\xA1\xCB\xB5\xC4\xDA\xC8\xDD";  // 正在写出小说内容
inline constexpr std::string_view status_done = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";  // 下载完成
// A book with nothing to download: no page, no chapter or an address of no site family.
inline constexpr std::string_view status_failed = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";  // 下载失败
// A book whose chapter list could not be read to its end: no file is written, since a file of
// its first chapters would look whole and replace an earlier copy of the book.
// 下载失败，章节目录不全
inline constexpr std::string_view status_list_incomplete =
    "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xAC\xD5\xC2\xBD\xDA\xC4\xBF\xC2\xBC\xB2\xBB\xC8\xAB";
// A book whose file could not be written.
inline constexpr std::string_view status_write_failed =
    "\xD0\xB4\xB3\xF6\xCA\xA7\xB0\xDC";  // 写出失败
// Shown while the site refuses every chapter, until chapters arrive again.
// 等待网站响应...  (ASCII full stops)
inline constexpr std::string_view status_waiting_for_site =
    "\xB5\xC8\xB4\xFD\xCD\xF8\xD5\xBE\xCF\xEC\xD3\xA6...";
// "下载完成" + "，缺失" + count + "章" when chapters stayed empty.
inline constexpr std::string_view missing_infix = "\xA3\xAC\xC8\xB1\xCA\xA7";  // ，缺失
inline constexpr std::string_view chapter_unit = "\xD5\xC2";                    // 章
// A book with chapters missing that found an earlier file of its name: "（缺" + count + "章）"
// ends its own file's name, and its status goes on with "，另存为" and that name.
inline constexpr std::string_view missing_mark = "\xC8\xB1";  // 缺
inline constexpr std::string_view saved_as_infix = "\xA3\xAC\xC1\xED\xB4\xE6\xCE\xAA";  // ，另存为

// Captions of the details window's download button before and after the book is queued.
inline constexpr std::string_view button_download = "\xCF\xC2\xD4\xD8";              // 下载
inline constexpr std::string_view button_downloaded = "\xD2\xD1\xCF\xC2\xD4\xD8";  // 已下载

inline constexpr std::string_view title_label = "\xCA\xE9\xC3\xFB\xA3\xBA";   // 书名：
inline constexpr std::string_view author_label = "\xD7\xF7\xD5\xDF\xA3\xBA";  // 作者：

// Around the author (and a number) that sets apart the files of two books of one title.
inline constexpr std::string_view open_paren = "\xA3\xA8";   // （
inline constexpr std::string_view close_paren = "\xA3\xA9";  // ）

}  // namespace app::download::gbk
