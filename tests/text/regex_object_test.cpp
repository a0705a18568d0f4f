/*
 * Checks RegexObject end to end: each test builds an object, runs execute with a pattern and a
 * subject, then reads counts, 1-based match and group texts with byte positions, the stored
 * pattern and replace() over the last subject. The fixture compares webaccess::com_depth() before
 * and after each test, so every construction, copy(), destroy() and destructor must leave the
 * apartment count balanced. Later runs on the same object replace the earlier results, and a
 * refused pattern or an engine limit is reported through execute's result and cut_short().
 */
#include "webaccess/regex_object.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/gbk_literals.h"

using webaccess::RegexObject;
using std::string;

// Every test leaves the thread's apartment count where it found it.
class RegexObjectTest : public ::testing::Test {
protected:
    void SetUp() override { depth_ = webaccess::com_depth(); }
    void TearDown() override { EXPECT_EQ(webaccess::com_depth(), depth_); }

private:
    // Depth seen at SetUp; TearDown compares against it, so a leaked or doubled count fails the
    // test that caused it.
    int depth_ = 0;
};

TEST_F(RegexObjectTest, DefaultsIgnoreCaseAndCollectEveryMatch) {
    RegexObject regex;
    // With the defaults the case-insensitive run finds both ABC and abc, numbered from 1 in
    // subject order.
    EXPECT_TRUE(regex.execute("abc", "xABCx abc"));
    EXPECT_EQ(regex.match_count(), 2);
    EXPECT_EQ(regex.match_text(1), "ABC");
    EXPECT_EQ(regex.match_text(2), "abc");
    // Setting the third option leaves a single match in this subject; setting the fifth to false
    // does the same in "abc abc", where both copies share one case.
    EXPECT_TRUE(regex.execute("abc", "xABCx abc", true));
    EXPECT_EQ(regex.match_count(), 1);
    EXPECT_TRUE(regex.execute("abc", "abc abc", false, true, false));
    EXPECT_EQ(regex.match_count(), 1);
    regex.destroy();
}

TEST_F(RegexObjectTest, NoMatchIsASuccessfulRunWithNothingToRead) {
    RegexObject regex;
    // A pattern that finds nothing still returns true; callers tell no-match from failure by
    // match_count, not by the result.
    EXPECT_TRUE(regex.execute("zzz", "abc"));
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.submatch_count(), 0);
    EXPECT_EQ(regex.match_text(1), "");
    EXPECT_EQ(regex.submatch_text(1, 1), "");
}

TEST_F(RegexObjectTest, OutOfRangeIndicesGiveEmptyText) {
    RegexObject regex;
    ASSERT_TRUE(regex.execute("(a)(b)?", "a a"));
    ASSERT_EQ(regex.match_count(), 2);
    EXPECT_EQ(regex.submatch_count(), 2);
    // Match and group indices are 1-based: 0, negatives, one past the count and the int limits all
    // read as empty, and the position out-parameter becomes -1 rather than staying 99.
    for (const int index : {0, -1, 3, INT32_MIN, INT32_MAX}) {
        int position = 99;
        EXPECT_EQ(regex.match_text(index, &position), "");
        EXPECT_EQ(position, -1);
        EXPECT_EQ(regex.submatch_text(index, 1), "");
        EXPECT_EQ(regex.submatch_text(1, index), "");
    }
    int position = 99;
    EXPECT_EQ(regex.submatch_text(1, 2, &position), "");  // took no part
    EXPECT_EQ(position, -1);
}

TEST_F(RegexObjectTest, ReadsBeforeAnyRunAreEmpty) {
    RegexObject regex;
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.submatch_count(), 0);
    // Before any run the stored pattern is empty and replace() returns empty text, neither the
    // replacement nor a subject.
    EXPECT_EQ(regex.pattern(), "");
    EXPECT_EQ(regex.replace("x"), "");
    EXPECT_EQ(regex.match_text(1), "");
    regex.no_op();
}

TEST_F(RegexObjectTest, RefusedPatternFailsTheRun) {
    RegexObject regex;
    EXPECT_FALSE(regex.execute("(abc", "abc"));
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.submatch_count(), 0);
    EXPECT_EQ(regex.match_text(1), "");
    // The refused pattern is still stored, while the results are cleared and replace() gives empty
    // text.
    EXPECT_EQ(regex.pattern(), "(abc");
    EXPECT_EQ(regex.replace("x"), "");
}

TEST_F(RegexObjectTest, SecondRunReplacesTheFirst) {
    RegexObject regex;
    ASSERT_TRUE(regex.execute("(a)", "aaa"));
    // The second run discards the first run's one-group results; submatch_count follows the new
    // pattern.
    ASSERT_TRUE(regex.execute("(b)(c)", "bc x bc"));
    EXPECT_EQ(regex.match_count(), 2);
    EXPECT_EQ(regex.submatch_count(), 2);
    EXPECT_EQ(regex.submatch_text(2, 2), "c");
    EXPECT_EQ(regex.pattern(), "(b)(c)");
    // replace() rewrites each match of the latest subject: "bc" becomes "[cb]" through $2$1, and
    // the text between matches is kept.
    EXPECT_EQ(regex.replace("[$2$1]"), "[cb] x [cb]");
}

TEST_F(RegexObjectTest, QuoteMarkerStandsForADoubleQuoteOnlyWhenAsked) {
    const string pattern = string("href=") + gbk::kQuoteMarker + "(.*?)" + gbk::kQuoteMarker;
    const string subject = string("<a href=\"x.html\">") + pattern;
    RegexObject regex;
    // Only with the sixth argument set is each quote marker turned into a double quote before
    // compiling, and pattern() then reports the converted form.
    ASSERT_TRUE(regex.execute(pattern, subject, {}, {}, {}, true));
    EXPECT_EQ(regex.pattern(), "href=\"(.*?)\"");
    EXPECT_EQ(regex.match_count(), 1);
    EXPECT_EQ(regex.submatch_text(1, 1), "x.html");
    // Without it the marker stays literal, so the only match is the copy of the pattern appended
    // to the subject.
    ASSERT_TRUE(regex.execute(pattern, subject));
    EXPECT_EQ(regex.pattern(), pattern);
    ASSERT_EQ(regex.match_count(), 1);
    EXPECT_EQ(regex.match_text(1), pattern);
}

TEST_F(RegexObjectTest, PositionsAreByteOffsetsOfMatchesAndGroups) {
    const string subject = string(gbk::kZhong) + "ab" + gbk::kWen + "ab";
    RegexObject regex;
    // With two-byte characters the second "ab" starts at 2 + 2 + 2 = 6 and the group "b" of the
    // first match at 2 + 1 = 3; offsets count bytes from 0.
    ASSERT_TRUE(regex.execute("a(b)", subject));
    int position = 0;
    EXPECT_EQ(regex.match_text(2, &position), "ab");
    EXPECT_EQ(position, 6);
    EXPECT_EQ(regex.submatch_text(1, 1, &position), "b");
    EXPECT_EQ(position, 3);
    // x* matches empty at character boundaries; the second empty match lies at 2, past the whole
    // first character, not at byte 1.
    ASSERT_TRUE(regex.execute("x*", subject));
    EXPECT_EQ(regex.match_text(2, &position), "");
    EXPECT_EQ(position, 2);  // an empty match: where it stands
}

TEST_F(RegexObjectTest, ApartmentCountIsHeldOncePerObjectIncludingCopies) {
    const int base = webaccess::com_depth();
    {
        RegexObject regex;
        EXPECT_EQ(webaccess::com_depth(), base + 1);
        ASSERT_TRUE(regex.execute("(b)", "abc"));
        // copy() raises the count again, so each object, copy included, owns one level that its
        // destroy or destructor releases once.
        auto twin = regex.copy();
        EXPECT_EQ(webaccess::com_depth(), base + 2);
        regex.destroy();
        EXPECT_EQ(webaccess::com_depth(), base + 1);
        // The copy shares the run and keeps its own subject.
        EXPECT_EQ(twin->match_count(), 1);
        EXPECT_EQ(twin->submatch_text(1, 1), "b");
        EXPECT_EQ(twin->replace("[$1]"), "a[b]c");
        regex.destroy();  // a second destroy changes nothing
        EXPECT_EQ(webaccess::com_depth(), base + 1);
    }
    EXPECT_EQ(webaccess::com_depth(), base);
    {
        RegexObject forgotten;  // never destroyed by hand: the destructor balances it
        forgotten.execute("a", "a");
    }
    EXPECT_EQ(webaccess::com_depth(), base);
}

TEST_F(RegexObjectTest, ResultPatternReadsASearchPage) {
    const string pattern =
        "150px;\">[\\s]+<img src=\"([\\s\\S]*?)\"[\\S\\s]+?href=\"([\\s\\S]*?)\"[\\s]+title=\"([\\s\\S]*?)\""
        "[\\S\\s]+?<p class=\"result-game-item-desc\">([\\s\\S]*?)</p>[\\S\\s]+?<span>[\\s]+([\\s\\S]*?)"
        "[\\s]+</span>[\\S\\s]+?target=\"_blank\">([\\s\\S]*?)</a>";
    string page;
    for (int i = 0; i < 3; ++i) {
        const string n = std::to_string(i);
        page += "<div style=\"width:150px;\">\r\n  <img src=\"http://img.test/" + n + ".jpg\" />\n"
                "<a href=\"http://book.test/" + n + "/\"\n title=\"" + gbk::kZhong + n + "\">x</a>\n"
                "<p class=\"result-game-item-desc\">" + gbk::kTrailBackslash + "intro" + n + "</p>\n"
                "<span>\n " + gbk::kWen + " </span><a target=\"_blank\">ch" + n + "</a>\n";
    }
    RegexObject regex;
    // The blocks mix CR LF and LF line ends and a character with a backslash trail byte; each lazy
    // group must still stop inside its own block.
    ASSERT_TRUE(regex.execute(pattern, page));
    ASSERT_EQ(regex.match_count(), 3);
    EXPECT_EQ(regex.submatch_count(), 6);
    EXPECT_EQ(regex.submatch_text(2, 1), "http://img.test/1.jpg");
    EXPECT_EQ(regex.submatch_text(2, 2), "http://book.test/1/");
    EXPECT_EQ(regex.submatch_text(2, 3), string(gbk::kZhong) + "1");
    EXPECT_EQ(regex.submatch_text(2, 4), string(gbk::kTrailBackslash) + "intro1");
    EXPECT_EQ(regex.submatch_text(2, 5), gbk::kWen);
    EXPECT_EQ(regex.submatch_text(3, 6), "ch2");
}

// The engine's limit ends the run: no match is invented and nothing of the subject is lost.
TEST_F(RegexObjectTest, PathologicalSubjectEndsTheRunInsteadOfHanging) {
    RegexObject regex;
    const string subject = "a1 " + string(64, 'x') + "!y";
    // The second alternative backtracks exponentially on 64 x's; the engine stops the run, yet
    // execute returns true with the "a1" match it already had.
    EXPECT_TRUE(regex.execute("a\\d|(x+x+)+y", subject));
    EXPECT_EQ(regex.match_count(), 1);
    EXPECT_TRUE(regex.cut_short()) << "the caller must be able to tell a partial run";
    EXPECT_EQ(regex.match_text(1), "a1");
    // replace() rewrites only that match and copies the rest of the subject unchanged.
    EXPECT_EQ(regex.replace("z"), "z " + string(64, 'x') + "!y");

    // cut_short is reset by each new run, including one whose pattern is refused.
    EXPECT_TRUE(regex.execute("a\\d", subject));
    EXPECT_FALSE(regex.cut_short());
    EXPECT_FALSE(regex.execute("(abc", subject));
    EXPECT_FALSE(regex.cut_short());
}
