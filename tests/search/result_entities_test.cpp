// Result pages write their texts and addresses as HTML, character references included; the
// result set holds the characters they stand for, whatever reads it afterwards.
#include <gtest/gtest.h>

#include "app/search/category_browse.h"
#include "app/search/keyword_search.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;

// One result as a result page writes it (GBK, references as on the page).
struct PageHit {
    // Kept as the page writes it, references undecoded, and pasted verbatim by hit_html into
    // attributes and text.
    std::string cover_url;
    std::string book_url;
    std::string title;
    std::string intro;
    std::string author;
    std::string latest_chapter;
};

// The hit in the layout the result patterns read; endpoint A's hits have no latest chapter.
std::string hit_html(const PageHit& h, bool latest) {
    // The book address goes into two hrefs, three with latest; the title appears only in the title
    // attribute, since the visible link text is "x", so the title has to be read from that
    // attribute.
    std::string html =
        "<div class=\"result-item result-game-item\">\r\n"
        "<a cpos=\"img\" href=\"" +
        h.book_url +
        "\" target=\"_blank\" style=\"width:110px;height:150px;\">\r\n"
        "  <img src=\"" +
        h.cover_url +
        "\" alt=\"\">\r\n</a>\r\n"
        "<h3><a cpos=\"title\" href=\"" +
        h.book_url + "\" title=\"" + h.title +
        "\" target=\"_blank\">\r\n<span>x</span></a></h3>\r\n"
        "<p class=\"result-game-item-desc\">" +
        h.intro +
        "</p>\r\n"
        "<p><span class=\"preBold\">a:</span>\r\n<span>\r\n  " +
        h.author + "\r\n</span></p>\r\n";
    // The chapter link's href is book_url plus "9.html", so book_url's reference appears in it
    // too.
    if (latest) {
        html += "<a cpos=\"newchapter\" href=\"" + h.book_url + "9.html\" target=\"_blank\">" +
                h.latest_chapter + "</a>\r\n";
    }
    return html + "</div>\r\n";
}

// A page that declares the gbk charset and holds the one hit.
std::string result_page(const PageHit& h, bool latest) {
    return "<html><head><meta charset=\"gbk\"></head><body>\r\n" + hit_html(h, latest) +
           "</body></html>";
}

// Named, decimal and hexadecimal references, some written twice over such as "&amp;lt;", which
// must decode one level only; built once on first call and returned by reference.
const PageHit& hit_with_references() {
    static const PageHit hit{
        "http://img.inkpond.test/cover/c.jpg?w=110&amp;h=150",
        "http://read.inkpond.test/book?id=7&amp;from=search",
        gbk_of("Book2024 ABC &amp; 九天 Vol.3"),
        gbk_of("&ldquo;天&rdquo;&nbsp;&amp;lt;em&amp;gt; &#x1F600; &#20013;&middot;"),
        gbk_of("张&amp;李 &lt;Tom&gt;"),
        gbk_of("第&#49;章 &quot;开&quot;"),
    };
    return hit;
}

// The same hit with each reference replaced exactly once, matched field by field with
// hit_with_references: "&amp;lt;em&amp;gt;" becomes "&lt;em&gt;", not "<em>", and "&#49;" becomes
// "1".
const app::SearchResult& decoded_hit() {
    static const app::SearchResult result{
        "http://img.inkpond.test/cover/c.jpg?w=110&h=150",
        "http://read.inkpond.test/book?id=7&from=search",
        gbk_of("Book2024 ABC & 九天 Vol.3"),
        gbk_of("“天”\u00A0&lt;em&gt; \U0001F600 中·"),
        gbk_of("张&李 <Tom>"),
        gbk_of("第1章 \"开\""),
    };
    return result;
}

// Field by field, so a failure names the field whose decoding differs.
void expect_decoded(const app::SearchResult& got, const app::SearchResult& want) {
    EXPECT_EQ(got.cover_url, want.cover_url);
    EXPECT_EQ(got.book_url, want.book_url);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.intro, want.intro);
    EXPECT_EQ(got.author, want.author);
    EXPECT_EQ(got.latest_chapter, want.latest_chapter);
}

using ResultEntitiesTest = SearchPageTest;

TEST_F(ResultEntitiesTest, GenrePageResultsHoldTheCharactersTheirReferencesStandFor) {
    // Served with the latest-chapter link, so latest_chapter is read and decoded too.
    sites().script(genre_page_address(0, app::genre_urban),
                   Script::serving(result_page(hit_with_references(), true)));
    app::handle_category_urban_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    ASSERT_TRUE(wait_for_items(1));
    ASSERT_EQ(app::result_count(), 1);
    expect_decoded(*app::result_at(1), decoded_hit());
    // Part 2 of an item is where the list shows the title.
    EXPECT_EQ(w().results->partText(1, 2), decoded_hit().title) << "the list shows the title";
}

// Endpoint B keeps the hit whose title is the keyword: a title written with references is the
// keyword when its characters are.
TEST_F(ResultEntitiesTest, AKeywordWithAnAmpersandFindsTheTitleThatWritesItAsAReference) {
    // The keyword carries a literal "&", while both pages write the title with "&amp;", so the hit
    // is kept only if the title is decoded before comparing.
    const app::Text keyword = decoded_hit().title;
    // Endpoint A without the latest-chapter link and B with it, as hit_html describes.
    sites().script(app::keyword_search_address_a(keyword),
                   Script::serving(result_page(hit_with_references(), false)));
    sites().script(app::keyword_search_address_b(keyword),
                   Script::serving(result_page(hit_with_references(), true)));
    search_for(keyword);
    ASSERT_EQ(state(), PageState::search_results_shown) << "nothing found";
    // One hit from each endpoint, both for the same book.
    ASSERT_EQ(app::result_count(), 2);
    for (int k = 1; k <= 2; ++k) {
        const app::SearchResult got = *app::result_at(k);
        EXPECT_EQ(got.title, keyword);
        EXPECT_EQ(got.author, decoded_hit().author);
        EXPECT_EQ(got.book_url, decoded_hit().book_url);
    }
}

// A plain TEST with no page fixture, as both functions are called on strings alone.
TEST(TitleReferences, TheTitleCheckAndTheTitleComparisonReadReferences) {
    const app::Text keyword = gbk_of("A & B \"C\"");
    struct Case {
        std::string page_title;
        bool names_it;
    };
    // Only whole references decode, and only once: "&amp;amp;" becomes "&amp;", and "&amp" without
    // a semicolon stays as written, so neither equals the keyword.
    const Case cases[] = {
        {gbk_of("A & B \"C\""), true},
        {gbk_of("A &amp; B &quot;C&quot;"), true},
        {gbk_of("A &#38; B &#x22;C&#34;"), true},
        {gbk_of("A &amp;amp; B &quot;C&quot;"), false},
        {gbk_of("A &amp B &quot;C&quot;"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::is_keyword_title(c.page_title, keyword), c.names_it) << c.page_title;
        // The title is wrapped in an a element's title attribute, the form hit_html writes.
        EXPECT_EQ(app::page_names_title("<a title=\"" + c.page_title + "\">", keyword), c.names_it)
            << c.page_title;
    }
}

}  // namespace
}  // namespace search_test
