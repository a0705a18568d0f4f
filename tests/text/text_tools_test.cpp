/*
 * Checks the text helpers that cut, collect, count, replace and remove marked spans in GBK text.
 * Markers and literals are matched as literal text through the regex engine, case-insensitively
 * unless asked otherwise, and never against the trail byte of a two-byte character.
 * extract_all_between replaces the caller's array on each call and shapes items through
 * ExtractOptions. A final test runs the routines on 16 threads at once and requires each thread's
 * apartment count to end at zero.
 */
#include "webaccess/text_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/text/gbk_literals.h"
#include "webaccess/regex_object.h"

using namespace webaccess;
using std::string;

TEST(TextBetween, CutsBetweenTheFirstLeftAndTheNextRightMarker) {
    struct Case {
        string text, left, right;
        // Unset options take the routine's defaults; the rows show the default compares
        // case-insensitively.
        std::optional<int> start;
        std::optional<bool> case_sensitive;
        string expected;
    };
    const string q = gbk::kQuoteMarker;
    // Equal markers need a second copy after the first; start 2 skips the first "<" while 0 reads
    // from the beginning; an empty text or an empty left marker gives empty text.
    const Case cases[] = {
        {"a<b>c", "<", ">", {}, {}, "b"},
        {"a<b>c", "<", "<", {}, {}, ""},
        {"a<b>c", "[", "]", {}, {}, ""},
        {"<b>x</b>", "<B>", "</B>", {}, {}, "x"},
        {"<b>x</b>", "<B>", "</B>", {}, true, ""},
        {"aba", "a", "a", {}, {}, "b"},
        {"<1><2>", "<", ">", 2, {}, "2"},
        {"<1><2>", "<", ">", 0, {}, "1"},
        {"<>", "<", ">", {}, {}, ""},
        {"a \"q\" b \"r\"", q, q, {}, {}, "q"},
        {"", "<", ">", {}, {}, ""},
        {"abc", "", "c", {}, {}, ""},
        // A trail byte never serves as a marker.
        {string("[") + gbk::kTrailCloseBracket + "x]", "[", "]", {}, {}, string(gbk::kTrailCloseBracket) + "x"},
        {string(gbk::kTrailOpenBracket) + "x[y]", "[", "]", {}, {}, "y"},
        {string(gbk::kTrailUpperA) + "xazy", "a", "y", {}, {}, "z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.case_sensitive), c.expected)
            << c.text << " | " << c.left << " | " << c.right;
    }
}

TEST(ExtractAllBetween, CollectsEveryItem) {
    // items starts non-empty to show that each call replaces the array's contents rather than
    // appending to them.
    TextArray items{"stale"};
    EXPECT_EQ(extract_all_between("<a><bc>", "<", ">", items), 2);
    EXPECT_EQ(items, (TextArray{"a", "bc"}));
    ExtractOptions limit;
    limit.max_length = 1;
    // max_length 1 drops "bc" (two bytes) instead of cutting it, so the count falls to 1.
    EXPECT_EQ(extract_all_between("<a><bc>", "<", ">", items, limit), 1);
    EXPECT_EQ(items, (TextArray{"a"}));
    // A right marker that never occurs yields 0 items and still clears the array.
    EXPECT_EQ(extract_all_between("<a><bc>", "<", "}", items), 0);
    EXPECT_TRUE(items.empty());
    items = {"stale"};
    EXPECT_EQ(extract_all_between("", "<", ">", items), 0);
    EXPECT_TRUE(items.empty());
}

TEST(ExtractAllBetween, AppliesPrefixSuffixAndKeptMarkers) {
    TextArray items;
    ExtractOptions o;
    o.prefix = "(";
    o.suffix = ")";
    o.keep_left_marker = true;
    o.keep_right_marker = true;
    // Without a length limit both markers are kept; they are kept as given, not as found.
    extract_all_between("<A>x</A>", "<a>", "</a>", items, o);
    EXPECT_EQ(items, (TextArray{"<a>(x)</a>"}));
    // With a length limit the left marker wins.
    o.max_length = 5;
    // Only the first item survives: "toolong" has seven bytes, over max_length 5.
    extract_all_between("<A>x</A><a>toolong</a>", "<a>", "</a>", items, o);
    EXPECT_EQ(items, (TextArray{"<a>(x)"}));
    o.keep_left_marker = false;
    extract_all_between("<A>x</A>", "<a>", "</a>", items, o);
    EXPECT_EQ(items, (TextArray{"(x)</a>"}));
    // Kept markers are the given ones, "#引号" included.
    ExtractOptions keep;
    keep.keep_left_marker = true;
    const string left = string("href=") + gbk::kQuoteMarker;
    extract_all_between("href=\"u\"", left, gbk::kQuoteMarker, items, keep);
    EXPECT_EQ(items, (TextArray{left + "u"}));
}

TEST(ExtractAllBetween, MarkersWithMetacharactersAndGbkTrailBytes) {
    TextArray items;
    // Parentheses and braces in markers are matched literally, not as regex groups or counts.
    EXPECT_EQ(extract_all_between("a(1)b (2)", "(", ")", items), 2);
    EXPECT_EQ(items, (TextArray{"1", "2"}));
    EXPECT_EQ(extract_all_between("[x]{y}", "{", "}", items), 1);
    EXPECT_EQ(items, (TextArray{"y"}));
    // The trail byte "[" of 乕 inside the text is no left marker.
    const string text = string(gbk::kTrailOpenBracket) + "a][b]";
    EXPECT_EQ(extract_all_between(text, "[", "]", items), 1);
    EXPECT_EQ(items, (TextArray{"b"}));
    // A marker holding 乗 (trail "\") stays a literal.
    const string marker = string("<") + gbk::kTrailBackslash;
    EXPECT_EQ(extract_all_between(marker + "x>" + marker + "y>", marker, ">", items), 2);
    EXPECT_EQ(items, (TextArray{"x", "y"}));
    // CR LF in a marker matches the page's line feed.
    EXPECT_EQ(extract_all_between("<ul>\nA</ul>", "<ul>\r\n", "</ul>", items), 1);
    EXPECT_EQ(items, (TextArray{"A"}));
}

TEST(EscapeRegexLiteral, EscapesTheListedCharactersOnly) {
    EXPECT_EQ(escape_regex_literal("a(b)"), "a\\(b\\)");
    EXPECT_EQ(escape_regex_literal("plain"), "plain");
    EXPECT_EQ(escape_regex_literal("?*+[]{}"), "\\?\\*\\+\\[\\]\\{\\}");
    EXPECT_EQ(escape_regex_literal(".|^$\\"), ".|^$\\");
    EXPECT_EQ(escape_regex_literal(string("a") + gbk::kQuoteMarker), "a\"");
    // Only the pair CR LF becomes \n, the regex newline escape; a lone CR or LF is kept, which is
    // why a CR LF marker matches a bare line feed.
    EXPECT_EQ(escape_regex_literal("a\r\nb\rc\n"), "a\\nb\rc\n");
    // The trail byte of a two-byte character is never escaped, even where it equals [ or {.
    EXPECT_EQ(escape_regex_literal(gbk::kTrailOpenBracket), gbk::kTrailOpenBracket);
    EXPECT_EQ(escape_regex_literal(gbk::kTrailOpenBrace), gbk::kTrailOpenBrace);
}

TEST(ReplacePairs, AppliesPairsInTurn) {
    // Pairs run in order over the previous pair's result: a→b gives "bb", then b→c gives "cc".
    EXPECT_EQ(replace_pairs("ab", {}, {}, {}, {{"a", "b"}, {"b", "c"}}), "cc");
    // The count applies to each pair: 1 replaces only the first a and the first b.
    EXPECT_EQ(replace_pairs("abab", 1, {}, {}, {{"a", "x"}, {"b", "y"}}), "xyab");
    EXPECT_EQ(replace_pairs("abab", 0, {}, {}, {{"a", "x"}}), "abab");  // a given 0 replaces nothing
    EXPECT_EQ(replace_pairs("abab", {}, 0, {}, {{"a", "x"}}), "xbxb");  // start 0 counts as 1
    // Start is 1-based: from byte 2 the text is "bab", giving "bxb" after the untouched "a".
    EXPECT_EQ(replace_pairs("abab", {}, 2, {}, {{"a", "x"}}), "abxb");
    EXPECT_EQ(replace_pairs("AbAb", {}, {}, {}, {{"a", "x"}}), "xbxb");
    EXPECT_EQ(replace_pairs("AbAb", {}, {}, true, {{"a", "x"}}), "AbAb");
    // A pair with empty find text is skipped; an empty replacement deletes.
    EXPECT_EQ(replace_pairs("abc", {}, {}, {}, {{"", "x"}, {"b", ""}}), "ac");
    EXPECT_EQ(replace_pairs("abc", {}, {}, {}, {}), "abc");
}

TEST(RemoveFirstSpan, RemovesFromLeftMarkerThroughRightMarker) {
    EXPECT_EQ(remove_first_span("x<a>y<b>z", "<", ">"), "xy<b>z");
    // Without a left marker the result is empty text, unlike a missing right marker below.
    EXPECT_EQ(remove_first_span("xyz", "<", ">"), "");
    // The right marker may overlap the left one: the b of "ab" closes the span, leaving "12".
    EXPECT_EQ(remove_first_span("1ab2", "ab", "b"), "12");
    // Spans do not nest: removal ends at the first ">" after the first "<".
    EXPECT_EQ(remove_first_span("a<b<c>d>e", "<", ">"), "ad>e");
    EXPECT_EQ(remove_first_span("x<B>y", "<b", ">"), "xy");
    // No right marker: the text is left as it is.
    EXPECT_EQ(remove_first_span("x<y", "<", ">"), "x<y");
    EXPECT_EQ(remove_first_span(string(gbk::kTrailOpenBracket) + "a[b]c", "[", "]"),
              string(gbk::kTrailOpenBracket) + "ac");
}

TEST(CountOccurrences, CountsLiteralTextsThroughTheRegexEngine) {
    struct Case {
        string text, literal;
        std::optional<bool> case_sensitive;
        int expected;
    };
    const Case cases[] = {
        {"a.b axb", "a.b", {}, 1},
        {"AbAB", "ab", {}, 2},
        {"AbAB", "ab", true, 0},
        {"aaaa", "aa", {}, 2},
        {"", "a", {}, 0},
        {"abc", "", {}, 0},
        {"(a)[b]{c}|^$\\*+?", "(a)[b]{c}|^$\\*+?", {}, 1},
        {"a}a}", "a}", {}, 2},
        {"<li><a href=\"1\"><li><a href=\"2\">", "<li><a href=\"", {}, 2},
        {string(gbk::kTrailBar) + "|" + gbk::kTrailBar, "|", {}, 1},
        {string(gbk::kTrailBackslash) + "\\", "\\", {}, 1},
        {string(gbk::kTrailUpperA) + "a", "A", {}, 1},
        {string(gbk::kZhong) + gbk::kZhong, gbk::kZhong, {}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_occurrences(c.text, c.literal, c.case_sensitive), c.expected) << c.text;
    }
    // Each call releases the level it took, so this thread's count ends at zero.
    EXPECT_EQ(com_depth(), 0);
}

// The chapter workers run these routines on many threads at once; each thread keeps its own
// apartment count balanced, and the shared character tables are built once.
TEST(TextRoutinesConcurrency, RunOnManyThreadsAtOnce) {
    string page;
    // 200 list lines, each with a two-byte character and a character whose trail byte is a
    // backslash, ended by CR LF.
    for (int i = 0; i < 200; ++i) {
        page += "<li><a href=\"" + std::to_string(i) + ".html\">" + gbk::kZhong + std::to_string(i) +
                "</a></li>" + gbk::kTrailBackslash + "\r\n";
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                TextArray items;
                if (extract_all_between(page, "<a href=\"", "\"", items) != 200) ++failures;
                if (items.size() != 200 || items[199] != "199.html") ++failures;
                if (count_occurrences(page, "<li><a href=\"") != 200) ++failures;
                // Upper-case markers still find the first link, "0", since matching defaults to
                // case-insensitive.
                if (text_between(page, "<A HREF=\"", ".html") != "0") ++failures;
                // Removing the first "<li>" shortens the page by exactly its four bytes.
                if (remove_first_span(page, "<", ">").size() != page.size() - 4) ++failures;
            }
            // Each thread checks its own count, which the other threads cannot touch.
            if (com_depth() != 0) ++failures;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}
