/*
 * Checks the GBK byte-string helpers: search, replace, trimming, splitting, slicing, lower-casing,
 * character boundaries and integer reading. Positions given to and returned by find, replace and
 * the slices are 1-based byte offsets, while is_char_start takes 0-based ones. Every helper that
 * looks for a byte walks the text character by character. So the second byte of a two-byte
 * character never matches, splits or folds, even where it equals ASCII punctuation or a letter.
 */
#include "platform/text/gbk_text.h"

#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

#include "tests/text/gbk_literals.h"

namespace t = platform::text;
using std::string;

TEST(GbkFind, FindsFromStartWithOneBasedPositions) {
    // find returns the 1-based start of the first match, or -1, including for an empty needle or
    // empty text.
    EXPECT_EQ(t::find("abcabc", "bc"), 2);
    EXPECT_EQ(t::find("abcabc", "bc", 3), 5);
    // A start below 1 is read as 1, and a start too close to the end for the needle gives -1.
    EXPECT_EQ(t::find("abcabc", "bc", -4), 2);
    EXPECT_EQ(t::find("abcabc", "bc", 6), -1);
    EXPECT_EQ(t::find("abcabc", "bc", 100), -1);
    EXPECT_EQ(t::find("abc", ""), -1);
    EXPECT_EQ(t::find("", "a"), -1);
    // A fourth argument of true ignores ASCII case; false needs the exact bytes.
    EXPECT_EQ(t::find("aBc", "Bc", 1, true), 2);
    EXPECT_EQ(t::find("aBc", "bC", 1, false), -1);
    EXPECT_EQ(t::find("aBc", "bC", 1, true), 2);
}

// A GBK trail byte that equals the sought byte must never start a match.
TEST(GbkFind, NeverStartsOnATrailByte) {
    struct Case {
        string text;
        string sought;
        int expected;
    };
    // Each trail literal is followed by its look-alike ASCII byte, so the only true match is the
    // standalone one at byte 3.
    const std::vector<Case> cases = {
        {string(gbk::kTrailOpenBracket) + "[x", "[", 3},
        {string(gbk::kTrailBackslash) + "\\", "\\", 3},
        {string(gbk::kTrailCloseBracket) + "]", "]", 3},
        {string(gbk::kTrailOpenBrace) + "{", "{", 3},
        {string(gbk::kTrailBar) + "|", "|", 3},
        {string(gbk::kTrailUpperA) + "A", "A", 3},
        {string(gbk::kTrailBar), "|", -1},
        {string(gbk::kZhong) + gbk::kWen, "\xD0\xCE", -1},  // straddles two characters
        {string(gbk::kZhong) + gbk::kWen, gbk::kWen, 3},
        // Found inside another match attempt: the boundary walk must not be fooled by a
        // candidate that was skipped.
        {string("a") + gbk::kTrailBar + gbk::kTrailBar + "|", "|", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t::find(c.text, c.sought), c.expected) << c.text;
        // Ignoring case must keep the same character-by-character walk.
        EXPECT_EQ(t::find(c.text, c.sought, 1, true), c.expected) << c.text;
    }
    // A start on a trail byte moves on to the next character.
    EXPECT_EQ(t::find(string(gbk::kTrailOpenBracket) + "[", "[", 2), 3);
}

TEST(GbkFind, IgnoringCaseFoldsOnlySingleByteLetters) {
    // 丄 (81 41) and 乤 (81 61) differ only in a trail byte that looks like a letter.
    EXPECT_EQ(t::find(gbk::kTrailLowerA, gbk::kTrailUpperA, 1, true), -1);
    // The only "a" candidate is the trail byte 0x41, so even with folding nothing is found.
    EXPECT_EQ(t::find(string("x") + gbk::kTrailUpperA, "a", 1, true), -1);
    // The GBK character compares byte for byte and the ASCII after it folds, so the match starts
    // at 1.
    EXPECT_EQ(t::find(string(gbk::kZhong) + "ABC", string(gbk::kZhong) + "abc", 1, true), 1);
}

TEST(GbkReplace, ReplacesLeftToRightWithoutRescanning) {
    // Inserted text is not searched again: each of the three "a" becomes "aa", giving six, and
    // "aaaa" holds two non-overlapping "aa".
    EXPECT_EQ(t::replace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(t::replace("aaaa", "aa", "b"), "bb");
    // The fourth argument is the 1-based start and the fifth is the number of replacements. A
    // count of 0 or less replaces nothing, and std::nullopt replaces all.
    EXPECT_EQ(t::replace("abab", "ab", "x", 1, 1), "xab");
    EXPECT_EQ(t::replace("abab", "ab", "x", 2), "abx");
    EXPECT_EQ(t::replace("abab", "ab", "x", 1, 0), "abab");
    EXPECT_EQ(t::replace("abab", "ab", "x", 1, -3), "abab");
    EXPECT_EQ(t::replace("abab", "", "x"), "abab");
    EXPECT_EQ(t::replace("abab", "ab", "x", 9), "abab");
    // The last flag of replace has the opposite sense to find's: false matches "AbaB" without
    // regard to case, while true keeps case and finds nothing.
    EXPECT_EQ(t::replace("AbaB", "ab", "x", 1, std::nullopt, false), "xx");
    EXPECT_EQ(t::replace("AbaB", "ab", "x", 1, std::nullopt, true), "AbaB");
    const string text = string(gbk::kTrailOpenBracket) + "[" + gbk::kTrailCloseBracket + "]";
    // Only the standalone "[" is escaped; the trail byte "[" of the first character is left alone.
    EXPECT_EQ(t::replace(text, "[", "\\["),
              string(gbk::kTrailOpenBracket) + "\\[" + gbk::kTrailCloseBracket + "]");
}

TEST(GbkTrim, RemovesOnlyHalfAndFullWidthSpacesAtBothEnds) {
    const string fs = gbk::kFullSpace;
    // Only ASCII spaces and full-width spaces count; tabs, CR and LF are kept.
    EXPECT_EQ(t::trim_spaces(" " + fs + "a b" + fs + " "), "a b");
    EXPECT_EQ(t::trim_spaces("\ta\r\n"), "\ta\r\n");
    EXPECT_EQ(t::trim_spaces("   "), "");
    EXPECT_EQ(t::trim_spaces(""), "");
    // B0 A1 is one character; the A1 A1 that follows its lead byte is no full-width space.
    EXPECT_EQ(t::trim_spaces("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
    // With a fourth byte, A1 A1 now begins at a character start and is trimmed as a full-width
    // space.
    EXPECT_EQ(t::trim_spaces("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
    EXPECT_EQ(t::remove_spaces(" a" + fs + "b c "), "abc");
    EXPECT_EQ(t::remove_spaces("\xB0\xA1\xA1\xA1 "), "\xB0\xA1");
}

TEST(GbkSplit, FollowsTheSeparatorRules) {
    using V = std::vector<string>;
    struct Case {
        string text;
        string separator;
        V expected;
    };
    // Empty text gives no items. One trailing separator adds nothing, but an empty item before it
    // stays, so "a;;" gives "a" and "", and ";" gives one empty item.
    const std::vector<Case> cases = {
        {"", ";", {}},
        {"a", ";", {"a"}},
        {"a;b", ";", {"a", "b"}},
        {"a;;b", ";", {"a", "", "b"}},
        {";a", ";", {"", "a"}},
        {"a;", ";", {"a"}},
        {"a;;", ";", {"a", ""}},
        {";", ";", {""}},
        {"a; b; c", "; ", {"a", "b", "c"}},
        {string(gbk::kTrailBar) + "|x", "|", {gbk::kTrailBar, "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(t::split(c.text, c.separator), c.expected) << c.text;
}

TEST(GbkSlices, CountBytesAndClampAtTheEnds) {
    // Slices count bytes; left and right clamp a length outside the range 0 to the text length.
    EXPECT_EQ(t::left("abc", 2), "ab");
    EXPECT_EQ(t::left("abc", 0), "");
    EXPECT_EQ(t::left("abc", -1), "");
    EXPECT_EQ(t::left("abc", 9), "abc");
    EXPECT_EQ(t::right("abc", 2), "bc");
    EXPECT_EQ(t::right("abc", 9), "abc");
    EXPECT_EQ(t::right("abc", 0), "");
    // middle takes a 1-based start and a length, so start 2, length 3 of "abcdef" is "bcd". A
    // length past the end is cut, and a start past the end gives empty text.
    EXPECT_EQ(t::middle("abcdef", 2, 3), "bcd");
    EXPECT_EQ(t::middle("abcdef", 5, 9), "ef");
    EXPECT_EQ(t::middle("abcdef", 7, 1), "");
    EXPECT_EQ(t::middle("abcdef", 2, 0), "");
}

TEST(GbkCase, LowersAsciiLettersButNotTrailBytes) {
    EXPECT_EQ(t::ascii_lower(string("AbZ") + gbk::kTrailUpperA + "Q"),
              string("abz") + gbk::kTrailUpperA + "q");
}

TEST(GbkBoundaries, KnowWhereCharactersStart) {
    const string text = string("a") + gbk::kZhong + "b";
    // Offsets here are 0-based: byte 2 is the trail byte of kZhong, and byte 4, the end of the
    // four-byte text, is not a start.
    EXPECT_TRUE(t::is_char_start(text, 0));
    EXPECT_TRUE(t::is_char_start(text, 1));
    EXPECT_FALSE(t::is_char_start(text, 2));
    EXPECT_TRUE(t::is_char_start(text, 3));
    EXPECT_FALSE(t::is_char_start(text, 4));
}

TEST(GbkInteger, ReadsLeadingDigitsOnly) {
    // Only leading decimal digits are read. No digits, or a leading sign, gives 0, and a value too
    // large saturates at LLONG_MAX.
    EXPECT_EQ(t::leading_integer("8080/x"), 8080);
    EXPECT_EQ(t::leading_integer("x1"), 0);
    EXPECT_EQ(t::leading_integer(""), 0);
    EXPECT_EQ(t::leading_integer("-5"), 0);
    EXPECT_EQ(t::leading_integer("99999999999999999999999"), LLONG_MAX);
}
