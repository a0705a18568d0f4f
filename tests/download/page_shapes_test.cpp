// What a page must hold to count: a chapter only with its text container and some text in it, a
// chapter list only when read to its end mark, titles as text. The demo sites answer as real
// ones do at times: notices, login walls and home pages at a chapter's address, book pages cut
// short without an error status, titles written with references and tags.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/download/book_status.h"
#include "app/download/download_texts.h"
#include "app/download/progress_text.h"
#include "app/download/site_families.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "demo/chapters.h"
#include "demo/pages.h"
#include "platform/text/codepage.h"
#include "tests/download/pipeline_fixture.h"
#include "webaccess/page_charset.h"

namespace app::download::testing {
namespace {

namespace featured = demo::featured;

const Text done(gbk::status_done);
const Text list_incomplete(gbk::status_list_incomplete);

std::string without_scheme(const std::string& url) {
    return url.rfind("http://", 0) == 0 ? url.substr(7) : url;
}

std::string kind_name(const ::testing::TestParamInfo<demo::Fault>& info) {
    switch (info.param) {
        case demo::Fault::anti_bot:
            return "AntiBotCheck";
        case demo::Fault::rate_notice:
            return "RateNotice";
        case demo::Fault::login_wall:
            return "LoginWall";
        case demo::Fault::to_home:
            return "RedirectToHome";
        case demo::Fault::empty_text:
            return "EmptyTextContainer";
        case demo::Fault::notice_in_page:
            return "NoticeInThePage";
        default:
            return "Other";
    }
}

class NotChapterPage : public PipelineTest, public ::testing::WithParamInterface<demo::Fault> {};

// Chapter 4 always answers with the page, chapter 7 once: the first is a failed attempt each
// time and counted missing, the second arrives on its next attempt. Nothing of the pages reaches
// the book, in either family.
TEST_P(NotChapterPage, IsAFailedAttemptAndNeverReachesTheBook) {
    const std::vector<int> books = {featured::b_11, featured::a_11, featured::b_utf8_both};
    for (int id : books) {
        const demo::Book& book = demo().book(id);
        demo().sites().set_fault(book.chapter_url(4), GetParam());
        demo().sites().set_fault(book.chapter_url(7), GetParam(), 1);
        queue_book(book);
    }
    ASSERT_TRUE(run_until_final(static_cast<int>(books.size())));
    ASSERT_TRUE(run_until_idle());
    for (std::size_t i = 0; i < books.size(); ++i) {
        const demo::Book& book = demo().book(books[i]);
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(last_status(row), final_status_text(1)) << book.id;
        EXPECT_EQ(read_file(desktop_file(book)), expected_file(book, {4})) << book.id;
        EXPECT_EQ(requests_for(without_scheme(book.chapter_url(4))), 3) << book.id;
        EXPECT_EQ(requests_for(without_scheme(book.chapter_url(7))), 2) << book.id;
        if (GetParam() == demo::Fault::to_home) {
            EXPECT_GE(requests_for(book.host() + "/"), 4) << "the redirect was not followed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NotChapterPage,
                         ::testing::Values(demo::Fault::anti_bot, demo::Fault::rate_notice,
                                           demo::Fault::login_wall, demo::Fault::to_home,
                                           demo::Fault::empty_text, demo::Fault::notice_in_page),
                         kind_name);

// A site that renders "访问过于频繁，请稍后再试！" in its own chapter page, text container and all,
// for ten chapters of a long book: each such answer is refused, the chapter fetched again, and
// the book comes out byte for byte as the site's unrefused book. (The pace such refusals cost
// is the site-behaviour benchmark's to measure.)
TEST_F(PipelineTest, NoticeInThePageNeverReachesTheBook) {
    const std::vector<int> books = {featured::a_1500, featured::b_1500};
    for (int id : books) {
        const demo::Book& book = demo().book(id);
        for (int n = 15; n <= book.chapters; n += 150) {
            demo().sites().set_fault(book.chapter_url(n), demo::Fault::notice_in_page, 1);
        }
        queue_book(book);
    }
    ASSERT_TRUE(run_until_final(static_cast<int>(books.size())));
    ASSERT_TRUE(run_until_idle());
    const std::string notice = platform::text::utf8_to_gbk("访问过于频繁");
    for (std::size_t i = 0; i < books.size(); ++i) {
        const demo::Book& book = demo().book(books[i]);
        EXPECT_EQ(last_status(static_cast<int>(i) + 1), done) << book.id;
        const std::string file = read_file(desktop_file(book));
        EXPECT_TRUE(file == demo().sites().expected_book_file(book.id)) << book.id;
        EXPECT_EQ(file.find(notice), std::string::npos) << book.id;
        EXPECT_EQ(requests_for(without_scheme(book.chapter_url(15))), 2) << book.id;
    }
}

// Downloads the books in turn; each must end "下载完成" with the site's whole book.
class WholeBooks : public PipelineTest {
protected:
    void expect_whole(const std::vector<int>& books) {
        for (int id : books) queue_book(demo().book(id));
        ASSERT_TRUE(run_until_final(static_cast<int>(books.size())));
        ASSERT_TRUE(run_until_idle());
        for (std::size_t i = 0; i < books.size(); ++i) {
            const demo::Book& book = demo().book(books[i]);
            EXPECT_EQ(last_status(static_cast<int>(i) + 1), done) << book.id;
            EXPECT_TRUE(read_file(desktop_file(book)) ==
                        demo().sites().expected_book_file(book.id))
                << book.id;
        }
    }
};

// Family B chapter pages whose chapter_bottom() script follows the text container, or whose
// container tag is spelled in the other ways HTML allows (after divs that only look like it),
// give the same chapter texts as the usual layout.
TEST_F(WholeBooks, FamilyBContainerAsABrowserFindsIt) {
    expect_whole({featured::moved_script_b, featured::content_spellings_b});
}

// A book page whose answer stops halfway (status 200, no error) lists only its first chapters:
// in either family the book fails without fetching a chapter or touching an earlier file.
TEST_F(PipelineTest, BookPageCutShortFailsTheBook) {
    const std::vector<int> books = {featured::b_30, featured::a_30, featured::b_utf8_both};
    const std::string earlier = "an earlier copy of the book";
    for (int id : books) {
        const demo::Book& book = demo().book(id);
        demo().sites().set_fault(book.book_url(), demo::Fault::cut_short);
        { std::ofstream(desktop_file(book), std::ios::binary) << earlier; }
        queue_book(book);
    }
    const demo::Book& next = demo().book(featured::b_11);
    queue_book(next);
    const int next_row = static_cast<int>(books.size()) + 1;
    ASSERT_TRUE(run_until_final(next_row));
    ASSERT_TRUE(run_until_idle());
    for (std::size_t i = 0; i < books.size(); ++i) {
        const demo::Book& book = demo().book(books[i]);
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(last_status(row), list_incomplete) << book.id;
        EXPECT_EQ(main_window()->bookshelf->partColour(row, 4), failed_bar_colour) << book.id;
        EXPECT_EQ(main_window()->bookshelf->partValue(row, 4), 100) << book.id;
        EXPECT_EQ(requests_for(without_scheme(book.chapter_url(1))), 0) << book.id;
        EXPECT_TRUE(read_file(desktop_file(book)) == earlier) << book.id;
    }
    EXPECT_EQ(last_status(next_row), done);
    EXPECT_EQ(read_file(desktop_file(next)), demo().sites().expected_book_file(next.id));
}

// Titles listed with references, tags and a bare "<" ("第5章 1<2 与 3>2") are written as the
// reader sees them, in both families and both encodings.
TEST_F(WholeBooks, ChapterTitlesAreWrittenAsText) {
    expect_whole({featured::marked_titles_a, featured::marked_titles_b});
}

// Every featured book of both families and all encodings, and a sample of the generated ones,
// read page by page as the download reads them: the chapter list, each chapter page cleaned,
// the file as it is written. Books that were whole stay byte for byte the same, and none of
// their chapter pages holding the site's notice in place of the text counts as a chapter.
TEST(DemoBooks, ReadAsTheDownloadReadsThemGiveTheirExpectedFiles) {
    const demo::Catalogue catalogue(3);
    int books = 0;
    for (const demo::Book& book : catalogue.books()) {
        const bool featured = book.id < 100000;
        if (!featured && book.id % 23 != 0) continue;
        ++books;
        const demo::Page book_page = demo::book_page(catalogue, book);
        const SiteFamily family = classify_book_url(book.book_url());
        const ChapterList list =
            list_chapters(family, book.book_url(),
                          webaccess::page_to_local_text(book_page.body, book_page.content_type));
        ASSERT_TRUE(list.complete) << book.id;
        ASSERT_EQ(list.titles.size(), static_cast<std::size_t>(book.chapters)) << book.id;
        std::string file;
        for (int n = 1; n <= book.chapters; ++n) {
            const demo::Page page = demo::chapter_page(catalogue, book, n);
            file += list.titles[n - 1] + "\r\n\r\n" +
                    clean_chapter_page(
                        family, webaccess::page_to_local_text(page.body, page.content_type)) +
                    "\r\n\r\n";
            // The same page holding the site's "too many visits" notice instead is no chapter.
            const demo::Page notice =
                demo::not_chapter_page(catalogue, book, n, demo::NotChapter::notice_in_page);
            ASSERT_EQ(clean_chapter_page(
                          family, webaccess::page_to_local_text(notice.body, notice.content_type)),
                      "")
                << book.id << " chapter " << n;
        }
        ASSERT_TRUE(file == demo::expected_book_file(catalogue, book)) << book.id;
    }
    EXPECT_GT(books, 100);
}

}  // namespace
}  // namespace app::download::testing
