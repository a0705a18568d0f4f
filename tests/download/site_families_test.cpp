#include "app/download/site_families.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text/codepage.h"
#include "webaccess/text_tools.h"

namespace app::download {
namespace {

TEST(ClassifyBookUrl, Table) {
    struct Case {
        const char* url;
        SiteFamily family;
    };
    const Case cases[] = {
        {"http://read.inkpond.test/book/12/", SiteFamily::site_family_a},
        {"http://read.inkpond-mirror.test/b/3/", SiteFamily::site_family_a},
        {"http://book.lanternreads.test/7/", SiteFamily::site_family_a},
        {"http://www.bamboonovel.test/book/9/", SiteFamily::site_family_b},
        {"http://www.bamboonovel-two.test/book/9/", SiteFamily::site_family_b},
        // letter case counts
        {"http://READ.INKPOND.test/book/12/", SiteFamily::site_family_none},
        {"http://WWW.BAMBOONOVEL.test/1/", SiteFamily::site_family_none},
        // anywhere in the address, path and query alike
        {"http://elsewhere.test/?from=book.lanternreads.test", SiteFamily::site_family_a},
        {"http://elsewhere.test/www.bamboonovel/1", SiteFamily::site_family_b},
        // both families: family A wins
        {"http://www.bamboonovel.test/read.inkpond/1", SiteFamily::site_family_a},
        {"http://book.lanternreads.test/?www.bamboonovel", SiteFamily::site_family_a},
        {"", SiteFamily::site_family_none},
        {"http://example.test/", SiteFamily::site_family_none},
        // a match never starts on the second byte of a two-byte character
        {"\xB0read.inkpond", SiteFamily::site_family_none},
        {"\xB0" "ar" "read.inkpond", SiteFamily::site_family_a},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_book_url(c.url), c.family) << c.url;
    }
}

TEST(ListChapters, FamilyA) {
    const Text book = "http://read.inkpond.test/book/1/";
    const Text page =
        "<html><a href=\"x.html\" class=\"n\">outside</a>"
        "<UL CLASS=\"CHAPTERLIST\">\n"
        "<li><a href=\"1.html\" title=\"t\">\xB5\xDA\xD2\xBB\xD5\xC2 one</a></li>\n"
        "<li><a href=\"2.html\" title=\"t\"> two <b></a></li>\n"
        "</Ul><ul class=\"chapterlist\"><li><a href=\"9.html\" t=\"\">nine</a></ul>";
    const ChapterList list = list_chapters(SiteFamily::site_family_a, book, page);
    ASSERT_EQ(list.urls.size(), 2u);
    ASSERT_EQ(list.titles.size(), 2u);
    EXPECT_EQ(list.urls[0], book + "1.html");
    EXPECT_EQ(list.titles[0], "\xB5\xDA\xD2\xBB\xD5\xC2 one");
    EXPECT_EQ(list.urls[1], book + "2.html");
    EXPECT_EQ(list.titles[1], " two <b>");  // used unchanged
}

TEST(ListChapters, FamilyAWithoutListMarkersListsNothing) {
    const Text book = "http://read.inkpond.test/book/1/";
    for (const Text& page : {
             Text("<li><a href=\"1.html\" t=\"\">one</a></li>"),
             Text("<ul class=\"chapterlist\"><li><a href=\"1.html\" t=\"\">one</a></li>"),
             Text(""),
         }) {
        EXPECT_TRUE(list_chapters(SiteFamily::site_family_a, book, page).urls.empty()) << page;
    }
}

TEST(ListChapters, FamilyB) {
    const Text page =
        "<dl><dd> <a style=\"\" href=\"/1/1.html\">First</a></dd>\n"
        "<dd><a style=\"\" href=\"/1/x.html\">no space</a></dd>\n"
        "<DD> <A STYLE=\"\" HREF=\"/1/2.html\">Second</A></dd>\n"
        "<dd> <a style=\"\" href=\"/1/3.html\">\xB5\xDA\xC8\xFD</a></dd></dl>";
    const ChapterList list =
        list_chapters(SiteFamily::site_family_b, "http://www.bamboonovel.test/b/1/", page);
    ASSERT_EQ(list.urls.size(), 3u);
    EXPECT_EQ(list.urls[0], "www.bamboonovel.test/1/1.html");  // no scheme
    EXPECT_EQ(list.titles[0], "First");
    EXPECT_EQ(list.urls[1], "www.bamboonovel.test/1/2.html");
    EXPECT_EQ(list.titles[1], "Second");
    EXPECT_EQ(list.titles[2], "\xB5\xDA\xC8\xFD");
}

// A family-A list of 2,000 chapters with one crafted line after chapter 1,000: an href of
// quotes with no "\">" after it on its line drives the pattern into the engine's limit.
Text family_a_list_page(int chapters, int crafted_after, int quotes) {
    Text page = "<ul class=\"chapterlist\">\r\n";
    for (int n = 1; n <= chapters; ++n) {
        page += "<li><a href=\"" + std::to_string(n) + ".html\" title=\"t\">c" + std::to_string(n) +
                "</a></li>\r\n";
        if (n == crafted_after) page += "<li>href=\"" + std::string(quotes, '"') + "\r\n";
    }
    return page + "</ul>";
}

TEST(ListChapters, ACutShortListIsNotComplete) {
    const Text book = "http://read.inkpond.test/book/1/";
    const ChapterList whole =
        list_chapters(SiteFamily::site_family_a, book, family_a_list_page(2000, 0, 0));
    EXPECT_EQ(whole.urls.size(), 2000u);
    EXPECT_TRUE(whole.complete);

    const ChapterList cut =
        list_chapters(SiteFamily::site_family_a, book, family_a_list_page(2000, 1000, 5000));
    EXPECT_FALSE(cut.complete);
    // What was read is kept as read; the caller decides what a partial list is worth.
    ASSERT_EQ(cut.urls.size(), 1000u);
    EXPECT_EQ(cut.urls.back(), book + "1000.html");

    EXPECT_TRUE(list_chapters(SiteFamily::site_family_a, book, "").complete);
}

TEST(ListChapters, FamilyNoneListsNothing) {
    const Text page = "<dd> <a style=\"\" href=\"/1/1.html\">First</a></dd>";
    EXPECT_TRUE(list_chapters(SiteFamily::site_family_none, "http://x.test/", page).urls.empty());
}

Text page_a(const Text& body) { return "<html><div><!--go-->" + body + "<!--over--></div></html>"; }
Text page_b(const Text& body) { return "<div id=c><br/>" + body + "<script type=\"t\"></script>"; }

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(CleanChapterPage, FamilyATable) {
    const std::string nbsp = "&nbsp;";
    struct Case {
        std::string page;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"<!--go-->no end", ""},
        {"<!--GO-->x<!--Over-->", "x"},
        {page_a(repeat(nbsp, 8) + "a"), "\r\n\r\na"},
        // the two left over are no-break spaces: plain spaces in the text
        {page_a(repeat(nbsp, 6) + "a"), "\r\n  a"},
        {page_a(repeat(repeat(nbsp, 4) + "x", 501)), repeat("\r\nx", 500) + "    x"},
        {page_a(repeat("reads();", 11) + "READS();"), "reads();READS();"},
        {page_a("<p>word</p>"), "word"},
        {page_a("a<b<c>d>e"), "ad>e"},
        {page_a("x>y<z"), "x>y<z"},
        {page_a("a<!-- note -->b"), "ab"},
        {page_a("<BR/>line<br>\nnext"), "line\nnext"},
        {page_a("a<span\nclass=x>b"), "ab"},
        // a "[" or "\" after a lead byte is a trail byte and stays with its character
        {page_a("\xB0[<i>\xD5\\x</i>"), "\xB0[\xD5\\x"},
        {page_a("\xCA\xE9<p>\xC3\xFB</p>"), "\xCA\xE9\xC3\xFB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_a, c.page), c.text) << c.page;
    }
}

TEST(CleanChapterPage, FamilyBTable) {
    const std::string nbsp4 = repeat("&nbsp;", 4);
    struct Case {
        std::string page;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"<br/>no script", ""},
        {"head<BR/>a<SCRIPT TYPE=x", "a"},
        {page_b("<br/>" + nbsp4 + "line"), "  line"},
        {page_b("a<br/><br/>b"), "a\r\n\r\nb"},
        {page_b("a<BR/>b"), "a<BR/>b"},
        {page_b("<p>a</p>"), "<p>a</p>"},
        {page_b(nbsp4 + "a"), "a"},
        {page_b(repeat("<br/>" + nbsp4, 201)), repeat("  ", 200) + "\r\n"},
        {page_b(repeat("<br/>", 301)), repeat("\r\n", 300) + "<br/>"},
        {page_b(repeat(nbsp4, 51)), "    "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, c.page), c.text) << c.page;
    }
    EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_none, page_b("a")), "");
}

std::string g(const char8_t* utf8) {
    return platform::text::utf8_to_gbk(reinterpret_cast<const char*>(utf8));
}

// The references the recipe leaves are decoded once it is done; what is no complete, valid
// reference stays as written.
TEST(CleanChapterPage, DecodesTheReferencesLeftInTheText) {
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"named", g(u8"&ldquo;此事还需从长计议。&rdquo;&hellip;甲&amp;乙"),
         g(u8"“此事还需从长计议。”…甲&乙")},
        {"numeric", "&#8220;a&#x201D;&#X2026;", g(u8"“a”…")},
        {"no-break spaces become spaces", "a&nbsp;b&#160;c&#xA0;d", "a b c d"},
        {"decoded once", "&amp;nbsp;&amp;lt;", "&nbsp;&lt;"},
        {"invalid ones stay", "&nosuch; &amp &#0; & x", "&nosuch; &amp &#0; & x"},
        {"after a GBK letter whose second byte is a letter", "\xB0\x61&amp;", "\xB0\x61&"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_a, page_a(c.body)), c.text) << c.what;
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, page_b(c.body)), c.text) << c.what;
    }
    // Escaped markup is text: it is decoded after the tags are gone, and stays.
    EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_a, page_a("<p>&lt;b&gt;x</p>")), "<b>x");
    EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, page_b("a<br/>&lt;br/&gt;")),
              "a\r\n<br/>");
}

// The tag removal as literally described: count the spans, then remove the leftmost one that
// many times.
Text remove_tags_literally(const Text& text) {
    webaccess::TextArray items;
    const int spans = webaccess::extract_all_between(text, "<", ">", items);
    Text result = text;
    for (int i = 0; i < spans; ++i) result = webaccess::remove_first_span(result, "<", ">");
    return result;
}

TEST(RemoveAllTags, MatchesCountThenRemoveOnRandomText) {
    // GBK characters (some with "[", "\" or "|" as trail byte), ASCII, many markers, and bytes
    // that are no valid GBK (a lead byte before "<", 0x80, 0xFF).
    const std::string pieces[] = {"<",  "<",  ">",  ">",  "a",  "b",  "\n", "\r",
                                  " ",  "\xB0\xA1", "\xD5\x5B", "\xD5\x5C", "\x81\x7C", "\xCA\xE9",
                                  "<p>", "</", "\x81", "\x80", "\xFF", "\xD5"};
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        Text text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
        ASSERT_EQ(remove_all_tags(text), remove_tags_literally(text)) << text;
    }
}

}  // namespace
}  // namespace app::download

namespace app::download {
namespace {

TEST(ChapterPatterns, AreExactlyAsWritten) {
    EXPECT_STREQ(chapter_pattern_a, "href=\"([\\s\\S]*?)\".+?\">([\\s\\S]*?)</a>");
    EXPECT_STREQ(chapter_pattern_b, "<dd> <a style=\"\" href=\"([\\s\\S]*?)\">([\\s\\S]*?)</a>");
}

}  // namespace
}  // namespace app::download
