/*
 * Checks each GBK status, label and button text against the GBK conversion of its UTF-8 spelling,
 * so an entry edited in one form but not the other fails here.
 */
#include "app/download/download_texts.h"

#include <gtest/gtest.h>

#include "platform/text/codepage.h"

namespace app::download {
namespace {

TEST(DownloadTexts, AreTheGbkOfTheirSpelling) {
    struct Case {
        // A string_view, so the stored bytes are compared without conversion.
        std::string_view gbk;
        const char* utf8;
    };
    const Case cases[] = {
        {gbk::status_waiting, "等待下载"},
        {gbk::status_preparing, "准备下载中,请稍等片刻..."},
        {gbk::status_started, "开始下载"},
        {gbk::status_progress_prefix, "已下载："},
        {gbk::status_writing, "正在写出小说内容"},
        {gbk::status_done, "下载完成"},
        {gbk::status_failed, "下载失败"},
        {gbk::status_write_failed, "写出失败"},
        {gbk::status_list_incomplete, "下载失败，章节目录不全"},
        {gbk::status_waiting_for_site, "等待网站响应..."},
        {gbk::missing_infix, "，缺失"},
        {gbk::chapter_unit, "章"},
        {gbk::missing_mark, "缺"},
        {gbk::saved_as_infix, "，另存为"},
        {gbk::title_label, "书名："},
        {gbk::author_label, "作者："},
        {gbk::open_paren, "（"},
        {gbk::close_paren, "）"},
        {gbk::button_download, "下载"},
        {gbk::button_downloaded, "已下载"},
    };
    for (const Case& c : cases) {
        // Copied into a std::string so both sides compare as strings; the UTF-8 text labels the
        // failing case.
        EXPECT_EQ(std::string(c.gbk), platform::text::utf8_to_gbk(c.utf8)) << c.utf8;
    }
}

}  // namespace
}  // namespace app::download
