#include "app/download/site_families.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/download/site_notice.h"
#include "platform/text/codepage.h"
#include "platform/text/html_entities.h"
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
    EXPECT_EQ(list.titles[1], " two ");  // a title is text: its tags go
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

// A list is whole only when read to its family's end mark: an answer that stopped early (no
// error status, a close-delimited body cut by a failing upstream) lists only its first chapters.
TEST(ListChapters, IsCompleteOnlyWhenReadToItsEndMark) {
    const Text a_book = "http://read.inkpond.test/book/1/";
    const Text b_book = "http://www.bamboonovel.test/b/1/";
    const Text a_list =
        "<ul class=\"chapterlist\">\r\n<li><a href=\"1.html\" title=\"t\">one</a></li>\r\n"
        "<li><a href=\"2.html\" title=\"t\">two</a></li>\r\n";
    const Text b_list =
        "<div id=\"list\"><dl><dt>x</dt>\r\n<dd> <a style=\"\" href=\"/1/1.html\">one</a></dd>\r\n"
        "<dd> <a style=\"\" href=\"/1/2.html\">two</a></dd>\r\n";
    struct Case {
        const char* what;
        SiteFamily family;
        Text page;
        std::size_t chapters;
        bool complete;
    };
    const Case cases[] = {
        {"A whole", SiteFamily::site_family_a, a_list + "</ul>", 2, true},
        {"A cut after a chapter", SiteFamily::site_family_a, a_list, 0, false},
        {"A cut in a chapter", SiteFamily::site_family_a, a_list + "<li><a href=\"3.h", 0, false},
        {"A without a list", SiteFamily::site_family_a, "<html><body>", 0, true},
        {"A empty list", SiteFamily::site_family_a, "<ul class=\"chapterlist\"></ul>", 0, true},
        {"B whole", SiteFamily::site_family_b, b_list + "</dl></div>", 2, true},
        {"B end mark in capitals", SiteFamily::site_family_b, b_list + "</DL>", 2, true},
        {"B cut after a chapter", SiteFamily::site_family_b, b_list, 2, false},
        {"B cut in a chapter", SiteFamily::site_family_b, b_list + "<dd> <a style=\"\" hr", 2,
         false},
        // an earlier list (latest chapters) closes before the cut one
        {"B end mark only before the last chapter", SiteFamily::site_family_b,
         "<dl><dt>latest</dt></dl>" + b_list, 2, false},
        {"B without chapters", SiteFamily::site_family_b, "<dl><dt>x</dt>\r\n</dl>", 0, true},
        {"B cut before its list", SiteFamily::site_family_b, "<html><head><title>x", 0, false},
    };
    for (const Case& c : cases) {
        const ChapterList list = list_chapters(
            c.family, c.family == SiteFamily::site_family_a ? a_book : b_book, c.page);
        EXPECT_EQ(list.urls.size(), c.chapters) << c.what;
        EXPECT_EQ(list.complete, c.complete) << c.what;
    }
}

std::string g(const char8_t* utf8) {
    return platform::text::utf8_to_gbk(reinterpret_cast<const char*>(utf8));
}

// Titles are text, as chapter texts are: tags removed, then references decoded.
TEST(ListChapters, TitlesAreText) {
    struct Case {
        std::string listed;
        std::string title;
    };
    const Case cases[] = {
        {g(u8"第3章 风&amp;雨&nbsp;&lt;上&gt;&#8226;山门之古庙"),
         g(u8"第3章 风&雨 <上>") + platform::text::decode_html_entities("&#8226;") +
             g(u8"山门之古庙")},
        {g(u8"<b>第4章 </b><font color=\"red\">[VIP]</font>灯火石桥"), g(u8"第4章 [VIP]灯火石桥")},
        {g(u8"第5章 &lt;b&gt;不是标签&lt;/b&gt;"), g(u8"第5章 <b>不是标签</b>")},
        {g(u8"第6章 a&bogus;b & c"), g(u8"第6章 a&bogus;b & c")},
        // a "<" that starts no tag is text, as a browser shows it
        {g(u8"第3章 1<2 与 3>2"), g(u8"第3章 1<2 与 3>2")},
        {g(u8"第7章 a < b，<b>c</b> <"), g(u8"第7章 a < b，c <")},
        {"x<-y> <3 <<i>z</i>", "x<-y> <3 <z"},
        // a tag that never ends stays as written, with all after it
        {"a<b", "a<b"},
        {"a<b title=\"x <i>y</i>", "a<b title=\"x <i>y</i>"},
        // comments, declarations, and a ">" inside a quoted attribute value
        {"a<!-- <b> -->b<!x>c<?y?>d</ >e", "abcde"},
        {"<span title=\"1>2\">t</span>", "t"},
        // a stray byte before a tag is dropped and the tag still goes; GB18030 four-byte
        // characters stay whole
        {"\xB0<b>t</b>", "t"},
        {"\x81\x30\x81\x30<i>x</i>\xB0\xA1", "\x81\x30\x81\x30x\xB0\xA1"},
    };
    for (const Case& c : cases) {
        const Text a_page = "<ul class=\"chapterlist\"><li><a href=\"1.html\" title=\"t\">" +
                            c.listed + "</a></li></ul>";
        const Text b_page =
            "<dl><dd> <a style=\"\" href=\"/1/1.html\">" + c.listed + "</a></dd></dl>";
        const ChapterList a =
            list_chapters(SiteFamily::site_family_a, "http://read.inkpond.test/1/", a_page);
        const ChapterList b =
            list_chapters(SiteFamily::site_family_b, "http://www.bamboonovel.test/b/1/", b_page);
        ASSERT_EQ(a.titles.size(), 1u) << c.listed;
        ASSERT_EQ(b.titles.size(), 1u) << c.listed;
        EXPECT_EQ(a.titles[0], c.title) << c.listed;
        EXPECT_EQ(b.titles[0], c.title) << c.listed;
    }
}

TEST(ListChapters, FamilyNoneListsNothing) {
    const Text page = "<dd> <a style=\"\" href=\"/1/1.html\">First</a></dd>";
    EXPECT_TRUE(list_chapters(SiteFamily::site_family_none, "http://x.test/", page).urls.empty());
}

Text page_a(const Text& body) { return "<html><div><!--go-->" + body + "<!--over--></div></html>"; }
Text page_b(const Text& body) {
    return "<div id=\"content\"><br/>" + body + "<script type=\"t\"></script></div>";
}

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
        // written as a character (GB18030 81 30 84 32) or by number, a plain space all the same
        {page_a(std::string("a\x81\x30\x84\x32") + "b&#160;c"), "a b c"},
        // bytes that only look like one across a character boundary stay
        {page_a("\xB0\x81\x30\x84\x32"), "\xB0\x81\x30\x84\x32"},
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
        {"<DIV ID=\"content\">head<BR/>a<SCRIPT TYPE=x", "a"},
        {page_b("<br/>" + nbsp4 + "line"), "  line"},
        {page_b("a<br/><br/>b"), "a\r\n\r\nb"},
        {page_b("a<BR/>b"), "a<BR/>b"},
        {page_b("<p>a</p>"), "<p>a</p>"},
        {page_b(nbsp4 + "a"), "a"},
        {page_b(repeat("<br/>" + nbsp4 + "x", 201)), repeat("  x", 200) + "\r\nx"},
        {page_b(repeat("<br/>x", 301)), repeat("\r\nx", 300) + "<br/>x"},
        {page_b(repeat(nbsp4 + "x", 51)), repeat("x", 50) + "    x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, c.page), c.text) << c.page;
    }
    EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_none, page_b("a")), "");
}

// A family-B page is a chapter only where its text container stands: pages that are no chapter
// but hold "<br/>" and "<script type=" (a site's notices, its home page) give nothing, and
// nothing of the page around the container reaches the text.
TEST(CleanChapterPage, FamilyBReadsOnlyItsTextContainer) {
    const std::string script = "<script type=\"text/javascript\">f();</script>";
    const std::string footer = "<div class=\"footer\">site<br/>footer</div>" + script;
    struct Case {
        const char* what;
        std::string page;
        std::string text;
    };
    const Case cases[] = {
        {"anti-bot check",
         "<div class=\"verify\">" + g(u8"本次访问需要验证您的浏览器") + "<br/>wait</div>" + script,
         ""},
        {"rate notice",
         "<div class=\"notice\">" + g(u8"访问过于频繁，请稍后再试") + "<br/>back</div>" + script +
             footer,
         ""},
        {"login wall",
         "<div class=\"login\">user<input><br/>" + g(u8"密　码：") +
             "<input type=\"password\"><br/></div>" + script,
         ""},
        {"home page", "<div class=\"hot\"><br/><a href=\"/b/1/\">book</a></div>" + footer, ""},
        {"anti-bot box marked data-id=\"content\"",
         "<div class=\"verify\" data-id=\"content\"><br/>wait" + script + "</div>", ""},
        {"an id that only begins with content",
         "<div id=\"contents\"><br/>text" + script + "</div>", ""},
        {"a <br/> before the container",
         "<p>head<br/>x</p><div id=\"content\"><br/>text" + script + "</div>", "text"},
        {"no script in the container: its end ends the cut, the footer's stays out",
         "<div id=\"content\"><br/>text</div>" + footer, "text"},
        {"a nested div is inside",
         "<div id=\"content\"><br/>a<div class=\"ad\">ad</div>b" + script + "</div>",
         "a<div class=\"ad\">ad</div>b"},
        {"unquoted id, other attributes, capitals",
         "<DIV class=\"c\" ID=content><br/>text" + script + "</DIV>", "text"},
        {"single quotes", "<div id='content'><br/>text" + script + "</div>", "text"},
        {"a container never closed (cut after the script)",
         "<div id=\"content\"><br/>text" + script, "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, c.page), c.text) << c.what;
    }
}

// The container is found as an HTML parser reads attributes: any spelling of id="content" on a
// div counts, nothing else does.
TEST(CleanChapterPage, FamilyBContainerFoundAsAParserFindsIt) {
    const std::string rest = "<br/>text<script type=\"t\"></script></div>";
    struct Case {
        std::string tag;
        bool container;
    };
    const Case cases[] = {
        {"<div id=\"content\">", true},
        {"<div id = \"content\">", true},
        {"<div id ='content'>", true},
        {"<div id=content>", true},
        {"<DIV ID=\"content\">", true},
        {"<div\r\n class=\"a b\"\tstyle=\"x\"\n id\t=\n\"content\" >", true},
        {"<div title=\"a>b\" id=\"content\">", true},
        {"<div hidden id=content />", true},
        {"<div id=content/>", false},  // an unquoted value runs to a space or ">": "content/"
        {"<div id=\"content\" id=\"other\">", true},  // the first id counts
        {"<div id=\"other\" id=\"content\">", false},
        {"<div data-id=\"content\">", false},
        {"<div id=\"content2\">", false},
        {"<div id=\"Content\">", false},
        {"<div title='id=\"content\"'>", false},
        {"<p id=\"content\">", false},
        {"<divx id=\"content\">", false},
        {"<!-- <div id=\"content\"> -->", false},
        {"<script>var s = '<div id=\"content\">';</script>", false},
        {"<div id=\"content", false},  // the page ends inside the tag
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, c.tag + rest),
                  c.container ? "text" : "")
            << c.tag;
    }
}

// The container's end bounds family B's cut: a script, an advert or the footer after it (the
// site moved its chapter_bottom() script out of the container) never reaches the text.
TEST(CleanChapterPage, FamilyBWhatFollowsTheContainerDoesNotMatter) {
    const std::string script = "<script type=\"text/javascript\">chapter_bottom();</script>";
    const std::string text = "<br/><br/>&nbsp;&nbsp;&nbsp;&nbsp;a<br/><br/>b<br/>\r\n";
    struct Case {
        const char* what;
        std::string page;
        std::string text;
    };
    const Case cases[] = {
        {"script inside", "<div id=\"content\">" + text + script + "</div>",
         "  a\r\n\r\nb\r\n\r\n"},
        {"script after", "<div id=\"content\">" + text + "</div>\r\n" + script,
         "  a\r\n\r\nb\r\n\r\n"},
        {"advert and footer after",
         "<div id=\"content\">" + text + "</div><div class=\"ad\"><br/>ad</div>" + script +
             "<div class=\"footer\">f</div>",
         "  a\r\n\r\nb\r\n\r\n"},
        {"nested divs inside", "<div id=\"content\"><br/>a<div><div>x</div></div>b</div>" + script,
         "a<div><div>x</div></div>b"},
        {"a </div> in a comment inside",
         "<div id=\"content\"><br/>a<!-- </div> -->b</div>" + script, "a<!-- </div> -->b"},
        // a page cut short inside its container holds no whole chapter
        {"never closed, no script", "<div id=\"content\">" + text, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, c.page), c.text) << c.what;
    }
}

// A text that is nothing but a site's notice is no chapter, in either family; a chapter that
// only uses a notice's words, however short, stays a chapter.
TEST(CleanChapterPage, ANoticeIsNoChapterAStoryIs) {
    struct Case {
        std::string text;
        bool notice;
    };
    const Case cases[] = {
        {g(u8"访问过于频繁，请稍后再试！"), true},
        {g(u8"访问过于频繁，请稍后再试<br/>三秒后自动返回上一页。"), true},
        {g(u8"您的访问过于频繁，请输入验证码"), true},
        {g(u8"系统检测到您的请求过于频繁，请5秒后再试。"), true},
        {g(u8"本次访问需要验证您的浏览器，请稍候……<p>请开启JavaScript后刷新本页。</p>"), true},
        {g(u8"本章为VIP章节，请登录后阅读"), true},
        {g(u8"请先登录！"), true},
        {"Too Many Requests", true},
        {g(u8"ＴＯＯ　ＭＡＮＹ　ＲＥＱＵＥＳＴＳ，Please try again later."), true},
        {g(u8"今天请假，明天补上"), false},
        {g(u8"（本章完）"), false},
        {g(u8"作者有话说：今天请假，明天补上，请稍后再来看，谢谢大家支持！"), false},
        {g(u8"他登录了账号，屏幕上却跳出一行字：访问过于频繁，请稍后再试。"), false},
        {g(u8"“验证码是多少？”她问。"), false},
        {g(u8"“请稍后。”"), false},
        {g(u8"登录"), false},
        {"!!!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_site_notice(c.text), c.notice) << c.text;
        const Text a = clean_chapter_page(SiteFamily::site_family_a, page_a(c.text));
        const Text b = clean_chapter_page(SiteFamily::site_family_b, page_b(c.text));
        EXPECT_EQ(a.empty(), c.notice) << c.text;
        EXPECT_EQ(b.empty(), c.notice) << c.text;
    }
    // A long chapter never counts as one, whatever its words.
    EXPECT_FALSE(is_site_notice(repeat(g(u8"访问过于频繁，请稍后再试！"), 20)));
}

// A container with nothing a reader would see in it is an empty page, not a chapter.
TEST(CleanChapterPage, BlankTextIsNoChapter) {
    const std::string nbsp4 = repeat("&nbsp;", 4);
    const std::string blanks[] = {
        "",
        nbsp4 + "<br/>\r\n",
        "<p>" + nbsp4 + nbsp4 + "</p>",
        "<br/><br/>" + nbsp4 + "<br/>",
        "&nbsp;&#160; \t\r\n",
        g(u8"　　") + "&#12288;",
    };
    for (const std::string& body : blanks) {
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_a, page_a(body)), "") << body;
        EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, page_b(body)), "") << body;
    }
    EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_a, page_a(nbsp4 + "x")), "\r\nx");
    EXPECT_EQ(clean_chapter_page(SiteFamily::site_family_b, page_b(g(u8"　") + "x")),
              g(u8"　") + "x");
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
