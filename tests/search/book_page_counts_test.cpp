/*
 * Checks the chapter counters for two page layouts, called A and B here, and the latest-chapter
 * picker, on pages built in code. Family A pages come from family_a_page, which puts a link after
 * the list; that link must never be counted. Family B pages are assembled inline with a
 * non-chapter entry after the list. One test builds pages of about 60 MiB to show that the counts
 * stay exact at that size.
 */
#include "app/search/book_page_counts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the list opening, then after_marker, then chapters items that each end in CRLF, then
// closes the list and adds a second list with one more link. That last link must not be counted,
// so the count has to stop at the first list's end.
std::string family_a_page(const std::string& after_marker, int chapters) {
    std::string page = "<div><ul class=\"chapterlist\">" + after_marker;
    for (int n = 1; n <= chapters; ++n) {
        page += "<li><a href=\"" + std::to_string(n) + ".html\">c</a></li>\r\n";
    }
    return page + "</ul></div><ul><li><a href=\"x.html\">after the list</a></li></ul>";
}

TEST(ChapterCount, FamilyAListAfterCarriageReturnAndLineFeed) {
    EXPECT_EQ(app::count_family_a_chapters(family_a_page("\r\n", 30)), 30);
    EXPECT_EQ(app::count_family_a_chapters(family_a_page("\r\n", 0)), 0);
}

// The same 30 items give 0 when only a line feed follows the opening tag, so the counter needs
// CRLF directly after the marker.
TEST(ChapterCount, FamilyAListAfterABareLineFeedCountsNothing) {
    EXPECT_EQ(app::count_family_a_chapters(family_a_page("\n", 30)), 0);
}

// Upper-case tag and attribute names still match, as does the href of the single item.
TEST(ChapterCount, FamilyAMarkersIgnoreCase) {
    std::string page = "<UL CLASS=\"chapterlist\">\r\n<LI><A HREF=\"1.html\">a</A></LI></UL>";
    EXPECT_EQ(app::count_family_a_chapters(page), 1);
}

// Twelve dd entries with /b/1/N.html links are counted. The dd after the closing dl, whose href is
// not of that form, is not; an empty page gives 0.
TEST(ChapterCount, FamilyBCountsEveryChapterLinkOfThePage) {
    std::string page = "<dl>";
    for (int n = 1; n <= 12; ++n)
        page += "<dd> <a style=\"\" href=\"/b/1/" + std::to_string(n) + ".html\">c</a></dd>";
    page += "</dl><dd><a href=\"x\">not a chapter</a></dd>";
    EXPECT_EQ(app::count_family_b_chapters(page), 12);
    EXPECT_EQ(app::count_family_b_chapters(""), 0);
}

// A page near the 64 MiB body cap: a count by regex runs into the engine's time budget where
// the machine is slow (sanitizer builds), and would then show only the chapters before it.
TEST(ChapterCount, IsExactForAPageNearTheBodyCap) {
    // 60u << 20 is 62914560 bytes. Each loop appends whole entries until the page reaches that
    // size and counts them, so the expected number is exact. The reserve calls keep the string
    // from reallocating as it grows.
    constexpr std::size_t page_size = 60u << 20;
    // The entries carry bytes outside ASCII in their title and text, so the counters are run on
    // non-ASCII page content.
    const std::string a_entry =
        "<li><a href=\"123456.html\" title=\"\xB5\xDA\">\xB5\xDA</a></li>\r\n";
    const std::string b_entry = "<dd> <a style=\"\" href=\"/b/1/123456.html\">\xB5\xDA</a></dd>\n";
    std::string a_page = "<ul class=\"chapterlist\">\r\n";
    std::string b_page = "<dl>";
    a_page.reserve(page_size + a_entry.size() + 5);
    b_page.reserve(page_size + b_entry.size());
    int a_entries = 0, b_entries = 0;
    for (; a_page.size() < page_size; ++a_entries) a_page += a_entry;
    for (; b_page.size() < page_size; ++b_entries) b_page += b_entry;
    a_page += "</ul>";
    EXPECT_EQ(app::count_family_a_chapters(a_page), a_entries);
    EXPECT_EQ(app::count_family_b_chapters(b_page), b_entries);
}

// The home link to "/" opens in a new window but is skipped. 12.html is taken over the later
// 3.html, so the first matching .html link wins. A page with no links gives an empty string.
TEST(LatestChapter, IsTheFirstHtmlLinkThatOpensInANewWindow) {
    const std::string page =
        "<a href=\"/\" target=\"_blank\">home</a><p><a href=\"12.html\" target=\"_blank\">Chapter "
        "12</a></p><a href=\"3.html\" target=\"_blank\">Chapter 3</a>";
    EXPECT_EQ(app::latest_chapter_text(page), "Chapter 12");
    EXPECT_EQ(app::latest_chapter_text("<p>none</p>"), "");
}

}  // namespace
