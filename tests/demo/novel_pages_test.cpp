// Book and chapter pages of both site families hold what the chapter markers, patterns and
// cleaning recipes read, and the cleaned chapters add up to the expected book file.
#include <gtest/gtest.h>

#include "app/settings/site_settings.h"
#include "demo/chapters.h"
#include "tests/demo/helpers.h"
#include "tests/support/network_test.h"

namespace {

using namespace demo_test;
namespace featured = demo::featured;

// Start marker of the family-A chapter list, ending at "</ul>".
const std::string list_left = "<ul class=\"chapterlist\">";

// page() records a failed fetch or non-200 status without stopping the test, and still returns the
// converted text. title() gives the catalogue's seeded chapter title in GBK, the form match_all
// returns.
class NovelPages : public test_support::NetworkTest {
 protected:
  std::string page(const std::string& url) {
    const Fetched f = fetch(url);
    EXPECT_EQ(f.curl_code, 0) << url;
    EXPECT_EQ(f.status, 200) << url;
    return program_text(f);
  }
  uint64_t seed() { return demo().catalogue().seed(); }
  std::string title(const demo::Book& b, int n) { return gbk(demo::chapter_title(seed(), b, n)); }
};

TEST_F(NovelPages, FamilyAChapterListsMatchTheCatalogue) {
  for (int id : {featured::a_0, featured::a_10, featured::a_11, featured::a_30, featured::a_50,
                 featured::a_1500, featured::a_3000, featured::a_4800, featured::a_utf8_header,
                 featured::a_utf8_meta, featured::a_utf8_both, featured::mirror_15,
                 featured::mirror_utf8_both, featured::lantern_0, featured::lantern_10,
                 featured::lantern_11, featured::lantern_utf8_meta, featured::lantern_50,
                 featured::bare_lf_list}) {
    const demo::Book& book = demo().book(id);
    SCOPED_TRACE(id);
    ASSERT_EQ(book.family(), demo::Family::a);
    const std::string text = page(book.book_url());
    // Family-A hrefs are relative "n.html" and become chapter addresses only when joined to the
    // book address.
    const auto chapters = match_all(chapter_pattern_a, text_between(text, list_left, "</ul>"));
    ASSERT_EQ(static_cast<int>(chapters.size()), book.chapters);
    for (int n = 1; n <= book.chapters; ++n) {
      const Match& m = chapters[static_cast<size_t>(n - 1)];
      ASSERT_EQ(m[0], std::to_string(n) + ".html");
      ASSERT_EQ(book.book_url() + m[0], book.chapter_url(n));
      ASSERT_EQ(m[1], title(book, n));
    }
    // The details window's count reads the list only when a CR follows the marker.
    const int counted = count_occurrences(text_between(text, list_left + "\r", "</ul>"), "<li><a href=\"");
    EXPECT_EQ(counted, book.list_bare_lf ? 0 : book.chapters);
  }
}

TEST_F(NovelPages, FamilyBChapterListsMatchTheCatalogue) {
  for (int id : {featured::b_0, featured::b_10, featured::b_11, featured::b_30, featured::b_50,
                 featured::b_1500, featured::b_3000, featured::b_4800, featured::b_utf8_header,
                 featured::b_utf8_meta, featured::b_utf8_both, featured::twin_b}) {
    const demo::Book& book = demo().book(id);
    SCOPED_TRACE(id);
    ASSERT_EQ(book.family(), demo::Family::b);
    const std::string text = page(book.book_url());
    // The family-B link start is counted case-insensitively over the whole page, with no list
    // markers.
    EXPECT_EQ(count_occurrences(text, "<dd> <a style=\"\" href=\""), book.chapters);
    const auto chapters = match_all(chapter_pattern_b, text);
    ASSERT_EQ(static_cast<int>(chapters.size()), book.chapters);
    for (int n = 1; n <= book.chapters; ++n) {
      const Match& m = chapters[static_cast<size_t>(n - 1)];
      // Family-B hrefs join the settings' chapter prefix instead of the book address.
      ASSERT_EQ(std::string(app::settings::family_b_chapter_prefix) + m[0], book.chapter_url(n));
      ASSERT_EQ(m[1], title(book, n));
    }
    EXPECT_EQ(book.chapter_url(1).rfind("www.bamboonovel.test/b/", 0), 0u);
  }
}

TEST_F(NovelPages, LatestChapterLinkOnlyOnTheLanternSite) {
  const std::string marker = ".html\" target=\"_blank\">";
  for (int id : {featured::lantern_10, featured::lantern_50, featured::lantern_utf8_meta,
                 featured::lantern_0, featured::a_30, featured::b_30}) {
    const demo::Book& book = demo().book(id);
    SCOPED_TRACE(id);
    const std::string latest = text_between(page(book.book_url()), marker, "</a>");
    // Only lantern-site books with at least one chapter carry the latest-chapter link; the other
    // books, and a lantern book with no chapters, give "".
    const bool lantern = book.site == demo::Site::lanternreads && book.chapters > 0;
    EXPECT_EQ(latest, lantern ? title(book, book.chapters) : std::string());
  }
}

TEST_F(NovelPages, CleaningRecipesYieldTheExpectedChapterText) {
  for (int id : {featured::a_11, featured::a_utf8_header, featured::a_utf8_meta,
                 featured::a_utf8_both, featured::mirror_15, featured::lantern_utf8_meta,
                 featured::missing_body_a, featured::b_11, featured::b_utf8_header,
                 featured::b_utf8_meta, featured::b_utf8_both, featured::missing_body_b}) {
    const demo::Book& book = demo().book(id);
    // The last chapter may repeat an earlier number here; cleaned text must be empty exactly at
    // the book's body-less chapter.
    for (int n : {1, 3, 5, book.chapters}) {
      SCOPED_TRACE(std::to_string(id) + " chapter " + std::to_string(n));
      const std::string text = page(book.chapter_url(n));
      const std::string cleaned =
          book.family() == demo::Family::a ? clean_family_a(text) : clean_family_b(text);
      EXPECT_EQ(cleaned, gbk(demo::expected_chapter_text(seed(), book, n)));
      EXPECT_EQ(cleaned.empty(), n == book.missing_body_chapter);
    }
  }
}

// Family B pages laid out otherwise hold the same text in their container: one book with its
// chapter_bottom() script after the container (where the plain cut to "<script type=" takes in
// the container's "</div>"), one that spells the container tag the n-th way in chapter n, after
// divs that only look like it.
TEST_F(NovelPages, FamilyBPagesLaidOutOtherwise) {
  const demo::Book& moved = demo().book(featured::moved_script_b);
  const std::string bottom = "</div>\r\n<script type=\"text/javascript\">chapter_bottom();";
  for (int n : {1, 2, moved.chapters}) {
    SCOPED_TRACE(n);
    const std::string text = page(moved.chapter_url(n));
    EXPECT_NE(text.find(bottom), std::string::npos);
    // The plain cut runs up to "<script type=", so the container's closing "</div>\r\n" ends up in
    // the cleaned text.
    EXPECT_EQ(clean_family_b(text),
              gbk(demo::expected_chapter_text(seed(), moved, n)) + "</div>\r\n");
  }
  const demo::Book& spelled = demo().book(featured::content_spellings_b);
  const char* const spellings[] = {"<div id = \"content\">",
                                    "<div id='content'>",
                                    "<div id=content>",
                                    "<DIV ID=\"content\">",
                                    "style=\"font-size:18px\" id=\"content\">",
                                    "\r\n  Id =\t'content' >",
                                    "<div data-id=\"chapter\" id=\"content\" data-title=\"a>b\">"};
  for (int n = 1; n <= spelled.chapters; ++n) {
    SCOPED_TRACE(n);
    const std::string text = page(spelled.chapter_url(n));
    // Chapter n uses spelling n % 7: chapter 1 uses index 1 and chapter 7 uses index 0.
    EXPECT_NE(text.find(spellings[n % 7]), std::string::npos);
    // npos is the largest size_t, so this also requires the decoy data-id="content" to be present,
    // ahead of the container.
    EXPECT_LT(text.find("data-id=\"content\""), text.find(spellings[n % 7]));
    EXPECT_EQ(text.find("<div id=\"content\">"), std::string::npos);
  }
}

// Everything the download does, done by hand: list, fetch, clean, join.
TEST_F(NovelPages, FetchedAndCleanedChaptersMakeTheExpectedBookFile) {
  // The book file joins each chapter as title, CRLF CRLF, cleaned text, CRLF CRLF: a single
  // chapter "T" with text "X" gives "T\r\n\r\nX\r\n\r\n". A book with no chapters gives an empty
  // file.
  for (int id : {featured::a_0, featured::a_11, featured::lantern_10, featured::mirror_utf8_both,
                 featured::missing_body_a, featured::b_0, featured::b_11, featured::b_utf8_both,
                 featured::missing_body_b, featured::odd_title}) {
    const demo::Book& book = demo().book(id);
    SCOPED_TRACE(id);
    const bool a = book.family() == demo::Family::a;
    const std::string index = page(book.book_url());
    const auto chapters = a ? match_all(chapter_pattern_a, text_between(index, list_left, "</ul>"))
                            : match_all(chapter_pattern_b, index);
    std::string file;
    for (const Match& m : chapters) {
      const std::string url = (a ? book.book_url() : app::settings::family_b_chapter_prefix) + m[0];
      const std::string text = page(url);
      file += m[1] + "\r\n\r\n" + (a ? clean_family_a(text) : clean_family_b(text)) + "\r\n\r\n";
    }
    EXPECT_EQ(file, demo().sites().expected_book_file(id));
    EXPECT_EQ(file.empty(), book.chapters == 0);
  }
}

TEST_F(NovelPages, Utf8BooksDeclareTheirCharset) {
  const struct {
    int id;
    bool in_header, in_meta;
  } cases[] = {{featured::a_utf8_header, true, false}, {featured::a_utf8_meta, false, true},
               {featured::a_utf8_both, true, true},    {featured::b_utf8_header, true, false},
               {featured::b_utf8_meta, false, true},   {featured::b_utf8_both, true, true},
               {featured::a_10, false, false},         {featured::b_10, false, false}};
  for (const auto& c : cases) {
    const demo::Book& book = demo().book(c.id);
    for (const std::string& url : {book.book_url(), book.chapter_url(2)}) {
      SCOPED_TRACE(url);
      const Fetched f = fetch(url);
      EXPECT_EQ(count_occurrences(f.headers, "charset=utf-8") > 0, c.in_header);
      const size_t meta = f.body.find("<meta charset=\"utf-8\">");
      // The 499-byte window is the same one program_text uses for the body.
      EXPECT_EQ(meta != std::string::npos && meta < 499, c.in_meta);
      // Header-only UTF-8 pages must have no "utf-8" in the body, so for them only the header
      // check in program_text can trigger conversion.
      EXPECT_EQ(f.body.find("utf-8") != std::string::npos, c.in_meta);
      EXPECT_EQ(count_occurrences(f.headers, "charset=gbk") > 0, !c.in_header && !c.in_meta);
      // The text the program holds is GBK either way.
      EXPECT_NE(program_text(f).find(title(book, 2)), std::string::npos);
    }
  }
}

// Addresses the sites do not serve, chapters 0 and 11 of ten-chapter books among them, answer 404.
TEST_F(NovelPages, UnknownBooksAndChaptersAreNotFound) {
  const demo::Book& a = demo().book(featured::a_10);
  const demo::Book& b = demo().book(featured::b_10);
  const std::string urls[] = {a.chapter_url(11), "http://read.inkpond.test/book/999999/",
                              b.chapter_url(0), "http://read.inkpond-mirror.test/book/1002/",
                              "http://www.bamboonovel.test/b/1002/"};
  for (const std::string& url : urls) {
    EXPECT_EQ(fetch(url).status, 404) << url;
  }
}

}  // namespace
