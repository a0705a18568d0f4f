/*
 * Runs the site-search result patterns over pages built from hit(), which lays out one result per
 * call with its number n in every field. The full pattern must give six groups per hit: image,
 * book link, title attribute, intro, author and latest chapter. The short pattern must read hits
 * that lack the latest-chapter link. A page that drives the engine past its step limit must still
 * give RegexObject every good hit that comes before the failing part.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/search/results.h"
#include "platform/regex/regex_engine.h"
#include "webaccess/regex_object.h"

namespace {

// One hit as the site-search service lays it out.
std::string hit(const std::string& n, bool with_latest) {
    std::string h =
        "<div class=\"result-game-item-pic\">\r\n"
        "  <a cpos=\"img\" href=\"http://book/" +
        n +
        "/\" style=\"width:110px;height:150px;\">\r\n"
        "    <img src=\"http://img/" +
        n +
        ".jpg\" alt=\"t\">\r\n"
        "  </a>\r\n"
        "<h3><a cpos=\"title\" href=\"http://book/" +
        n + "/\" title=\"Title " + n +
        "\" target=\"_blank\">\r\n<span>Title</span></a></h3>\r\n"
        "<p class=\"result-game-item-desc\">Intro <em>" +
        n +
        "</em></p>\r\n"
        "<p><span class=\"preBold\">author:</span>\r\n"
        "<span>\r\n   Author " +
        n + "\r\n  </span>\r\n</p>\r\n";
    // Only the full pattern needs this link; the short form and the odd hit of the footer test
    // leave it out.
    if (with_latest) {
        h += "<a cpos=\"newchapter\" href=\"http://book/" + n +
             "/9.html\" target=\"_blank\">Chapter " + n + "</a>\r\n";
    }
    return h;
}

TEST(ResultPattern, ReadsTheSixFieldsOfEveryHit) {
    const std::string page = "<html>" + hit("1", true) + hit("2", true) + "</html>";
    webaccess::RegexObject regex;
    regex.execute(app::result_pattern, page);
    ASSERT_EQ(regex.match_count(), 2);
    for (int m = 1; m <= 2; ++m) {
        const std::string n = std::to_string(m);
        // Matches and groups are both numbered from 1 in submatch_text. The title comes from the
        // title attribute, not the span text "Title", and the intro keeps its <em> markup.
        EXPECT_EQ(regex.submatch_text(m, 1), "http://img/" + n + ".jpg");
        EXPECT_EQ(regex.submatch_text(m, 2), "http://book/" + n + "/");
        EXPECT_EQ(regex.submatch_text(m, 3), "Title " + n);
        EXPECT_EQ(regex.submatch_text(m, 4), "Intro <em>" + n + "</em>");
        // The spaces and CRLFs around the author name are not part of the group.
        EXPECT_EQ(regex.submatch_text(m, 5), "Author " + n);
        EXPECT_EQ(regex.submatch_text(m, 6), "Chapter " + n);
    }
}

TEST(ResultPattern, TheShortFormReadsHitsWithoutALatestChapter) {
    const std::string page = hit("1", false) + hit("2", false) + hit("3", false);
    webaccess::RegexObject regex;
    regex.execute(app::result_pattern_short, page);
    ASSERT_EQ(regex.match_count(), 3);
    // The short form keeps the group numbers of the full one: 3 is still the title and 5 the
    // author.
    EXPECT_EQ(regex.submatch_text(3, 3), "Title 3");
    EXPECT_EQ(regex.submatch_text(3, 5), "Author 3");
}

// Twenty good hits, one without its latest-chapter link, then a footer of links that each offer
// a span and an href/title pair: from the odd hit onwards the pattern can only fail, along a
// search tree far larger than the engine's step limit. The good hits must all survive that.
std::string page_with_an_odd_hit_and_a_footer() {
    std::string page = "<html><body>\r\n";
    for (int n = 1; n <= 20; ++n) page += hit(std::to_string(n), true);
    page += hit("21", false);
    for (int n = 1; n <= 20; ++n) {
        const std::string i = std::to_string(n);
        page += "<p><span> Link " + i + " </span><a href=\"/more/" + i + ".html\" title=\"More " +
                i + "\">More " + i + "</a></p>\r\n";
    }
    return page + "</body></html>";
}

TEST(ResultPattern, AnOddHitBeforeAFooterKeepsEveryGoodHit) {
    const std::string page = page_with_an_odd_hit_and_a_footer();
    ASSERT_GT(page.size(), 10'000u);
    const auto run =
        platform::regex::CompiledPattern::compile(app::result_pattern, {true, true, true})
            ->run(page);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->cut_short()) << "the page no longer drives the engine into a limit";
    webaccess::RegexObject regex;
    EXPECT_TRUE(regex.execute(app::result_pattern, page));
    // The count is exactly twenty because hit 21 lacks its latest-chapter link, so the full
    // pattern cannot match it, and the footer gives no match.
    ASSERT_EQ(regex.match_count(), 20);
    for (int m = 1; m <= 20; ++m) {
        const std::string n = std::to_string(m);
        EXPECT_EQ(regex.submatch_text(m, 3), "Title " + n);
        EXPECT_EQ(regex.submatch_text(m, 6), "Chapter " + n);
    }
}

}  // namespace
