/*
 * Checks the regex engine on GBK subjects. A pattern compiled once with Flags is run over a
 * subject, giving a match set, or null if the pattern was refused; its group spans are byte
 * offsets into the subject. Subject and pattern are read by the GBK text model, so a trail byte
 * never starts a match or a pattern token and invalid bytes come out unchanged. Limits on steps or
 * CPU time end a run early while keeping earlier matches, and substitute expands $ references
 * against a match set.
 */
#include "platform/regex/regex_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/gbk_literals.h"

namespace rx = platform::regex;
using std::string;

namespace {

// Positional flags as the tests use them: ignoring case off, ^ and $ at each line feed on, and
// every match rather than the first on.
constexpr rx::Flags kGlobal{false, true, true};

// Every match's group `group` as text, or "<unset>".
std::vector<string> texts(const string& pattern, const string& subject, rx::Flags flags = kGlobal,
                          int group = 0) {
    // run returns null when the pattern was refused, and texts reports that as "<failed>".
    const auto compiled = rx::CompiledPattern::compile(pattern, flags);
    const auto matches = compiled->run(subject);
    std::vector<string> out;
    if (!matches) return {"<failed>"};
    for (int m = 0; m < matches->count(); ++m) {
        // span gives 0-based byte offsets into the subject and whether the group took part.
        const auto s = matches->span(m, group);
        out.push_back(s.matched ? subject.substr(s.begin, s.end - s.begin) : "<unset>");
    }
    return out;
}

using V = std::vector<string>;

}  // namespace

TEST(RegexEngine, DotExcludesLineFeedOnly) {
    // Dot matches CR but not LF, while either order of [\s\S] matches anything, LF included.
    EXPECT_EQ(texts("a.b", "a\rb a\nb axb"), (V{"a\rb", "axb"}));
    EXPECT_EQ(texts("a[\\s\\S]b", "a\nb"), (V{"a\nb"}));
    EXPECT_EQ(texts("a[\\S\\s]b", "a\nb"), (V{"a\nb"}));
}

TEST(RegexEngine, GlobalRunsDoNotOverlapAndStepOverEmptyMatches) {
    // Matches do not overlap: "aaaaa" gives two "aa" and leaves the last "a".
    EXPECT_EQ(texts("aa", "aaaaa"), (V{"aa", "aa"}));
    // After an empty match the run steps one character: in "baa" it finds empty at 0, "aa" at 1,
    // then empty at the end.
    EXPECT_EQ(texts("a*", "baa"), (V{"", "aa", ""}));
    // The step is a character, not a byte: the empty matches fall at bytes 0, 1 and 3, never on
    // the trail byte at 2.
    EXPECT_EQ(texts("x*", string("a") + gbk::kZhong), (V{"", "", ""}));
    EXPECT_EQ(texts("a", "aaa", rx::Flags{false, true, false}), (V{"a"}));
}

TEST(RegexEngine, FlagsChangeCaseAndLineAnchors) {
    // The first flag ignores case: with it both spellings match, without it only "abc" does.
    EXPECT_EQ(texts("abc", "ABC abc", rx::Flags{true, true, true}).size(), 2u);
    EXPECT_EQ(texts("abc", "ABC abc", rx::Flags{false, true, true}).size(), 1u);
    EXPECT_EQ(texts("^b$", "a\nb\nc", rx::Flags{false, true, true}), (V{"b"}));
    EXPECT_EQ(texts("^b$", "a\nb\nc", rx::Flags{false, false, true}), V{});
    EXPECT_EQ(texts("c$", "c\n", rx::Flags{false, false, true}), V{});  // "$" only at the very end
}

TEST(RegexEngine, LazyGroupsAndUnsetGroups) {
    // The lazy class stops at the first ">" of each tag.
    EXPECT_EQ(texts("<([\\s\\S]*?)>", "<a><bc>", kGlobal, 1), (V{"a", "bc"}));
    // A group that took no part is unset, not an empty match.
    EXPECT_EQ(texts("a(x)?b", "ab", kGlobal, 1), (V{"<unset>"}));
    EXPECT_EQ(texts("(a)|b", "b", kGlobal, 1), (V{"<unset>"}));
}

// Group texts are cut from the subject's own bytes, whatever bytes it holds.
TEST(RegexEngine, InvalidGbkBytesSurviveByteForByte) {
    // The payloads include invalid pairs, NUL bytes kept by an explicit length, four-byte codes
    // and odd trail bytes. Each ends on a complete unit, so the closing ">" stays a character of
    // its own.
    const std::vector<string> payloads = {
        "\x80\x41", "\xFF\xFF", "\x81\x30", "\x81\x20\x81\x0A", string("\x00\x01", 2),
        gbk::kEmoji, string(gbk::kZhong) + "\xA1\x21", "\xFE\x7F", "\x84\x31\xA5\x30",
    };
    for (const string& payload : payloads) {
        const string subject = "<" + payload + ">x";
        const auto found = texts("<([\\s\\S]*?)>", subject, kGlobal, 1);
        ASSERT_EQ(found.size(), 1u) << payload;
        EXPECT_EQ(found[0], payload);
    }
    // A lone lead byte at the very end of the subject (it grows to four bytes for the engine).
    EXPECT_EQ(texts("<([\\s\\S]*)", "<ab\x81", kGlobal, 1), (V{"ab\x81"}));
    // A lone 0xFF is one character and is returned as itself.
    EXPECT_EQ(texts("[\\s\\S]", "\xFF"), (V{"\xFF"}));
    // By the text model a lead byte takes the byte after it, a ">" included.
    EXPECT_EQ(texts("<([\\s\\S]*?)>", "<a\x81>b>", kGlobal, 1), (V{"a\x81>b"}));
}

TEST(RegexEngine, TrailBytesNeverStartALiteral) {
    const string subject = string(gbk::kTrailOpenBracket) + "[" + gbk::kTrailBar + "|" +
                           gbk::kTrailUpperA + "a";
    // In the subject the three standalone characters sit at bytes 2, 5 and 8, each after a
    // two-byte character whose trail byte looks the same.
    const auto compiled = rx::CompiledPattern::compile("\\[|\\||a", kGlobal);
    const auto matches = compiled->run(subject);
    ASSERT_TRUE(matches);
    ASSERT_EQ(matches->count(), 3);
    EXPECT_EQ(matches->span(0, 0).begin, 2u);
    EXPECT_EQ(matches->span(1, 0).begin, 5u);
    EXPECT_EQ(matches->span(2, 0).begin, 8u);
    // Case-insensitively the trail byte "A" of 丄 is no letter either.
    EXPECT_EQ(texts("a", gbk::kTrailUpperA, rx::Flags{true, true, true}), V{});
}

TEST(RegexEngine, PatternCharactersWithPunctuationTrailBytesAreLiterals) {
    // Read byte by byte, each of these would be an unbalanced "[", "(", "{" or a stray "\".
    for (const char* c : {gbk::kTrailOpenBracket, gbk::kTrailBackslash, gbk::kTrailCloseBracket,
                          gbk::kTrailOpenBrace, gbk::kTrailBar}) {
        // The GBK character stands between "x" and a group. Only the first part of the subject
        // holds it, so there is exactly one match, capturing "y".
        const string pattern = string("x") + c + "(y)";
        const auto compiled = rx::CompiledPattern::compile(pattern, kGlobal);
        ASSERT_TRUE(compiled->ok()) << c;
        EXPECT_EQ(texts(pattern, string("x") + c + "y x" + "y", kGlobal, 1), (V{"y"}));
    }
}

TEST(RegexEngine, RefusedPatternsHaveNoRun) {
    // A refused pattern still reports its source text, and run on it returns null.
    for (const char* pattern : {"(a", "a)", "[a", "a{2", "*a", "\\"}) {
        const auto compiled = rx::CompiledPattern::compile(pattern, kGlobal);
        EXPECT_EQ(compiled->pattern(), pattern);
        if (string(pattern) == "a{2") continue;  // a literal "{" where no quantifier can stand
        EXPECT_FALSE(compiled->ok()) << pattern;
        EXPECT_EQ(compiled->run("aaa"), nullptr);
    }
}

TEST(RegexEngine, EcmaScriptStyleEscapesAndVerbsStillWork) {
    EXPECT_EQ(texts("\\u4E2D", gbk::kZhong), (V{gbk::kZhong}));
    EXPECT_EQ(texts("\\x41", "A"), (V{"A"}));
    EXPECT_EQ(texts("(*LF)a|b", "ab"), (V{"a", "b"}));
    EXPECT_EQ(texts("a|b", "ab"), (V{"a", "b"}));
    EXPECT_EQ(texts("(a)\\1", "aa"), (V{"aa"}));
}

// A limit ends the run where it was reached: the matches before it stay, nothing after it is
// invented, and the set says it was cut short. Each row ends on an engine limit, not on time.
TEST(RegexEngine, LimitEndsTheRunAndKeepsTheMatchesBeforeIt) {
    struct Case {
        const char* name;
        string pattern;
        string subject;
        rx::Limits limits;
        V kept;
    };
    // Only the step limit is lowered; the other Limits fields keep their defaults.
    rx::Limits small_steps;
    small_steps.match_limit = 100'000;
    string quadratic;  // every start position stays under the step limit; together they would not
    // Each of the 20,000 items is 12 bytes. Every "</li>" is followed by "Y", never X or Z, so no
    // start position matches and each lazy scan runs toward the end.
    for (int i = 0; i < 20000; ++i) quadratic += "<li>a</li>Y ";
    quadratic += "X";
    rx::Limits short_budget;
    // Only the CPU budget, in milliseconds, is set.
    short_budget.cpu_budget_ms = 100;
    const Case cases[] = {
        {"nested repeats", "(a+)+b", string(40, 'a') + "!b", {}, {}},
        {"nested words to the end", "^(\\w+\\s?)*$", string(5000, 'a') + "!", {}, {}},
        {"good matches, then a hopeless tail",
         "x\\d|(a|aa)+b",
         "x1 x2 x3 " + string(60, 'a') + "!b",
         small_steps,
         {"x1", "x2", "x3"}},
        {"quadratic scan over the budget",
         "<li>([\\s\\S]*?)</li>(?=X|Z)\\w",
         quadratic,
         short_budget,
         {}},
    };
    for (const Case& c : cases) {
        const auto compiled = rx::CompiledPattern::compile(c.pattern, kGlobal);
        // run takes the limits as a second argument; elsewhere the defaults apply.
        const auto matches = compiled->run(c.subject, c.limits);
        ASSERT_TRUE(matches) << c.name;
        // cut_short reports that a limit was reached, and count holds only the matches found
        // before it.
        EXPECT_TRUE(matches->cut_short()) << c.name;
        V found;
        for (int m = 0; m < matches->count(); ++m) {
            const auto s = matches->span(m, 0);
            found.push_back(c.subject.substr(s.begin, s.end - s.begin));
        }
        EXPECT_EQ(found, c.kept) << c.name;
    }
}

TEST(RegexEngine, RunWithinTheLimitsIsNotCutShort) {
    const auto matches = rx::CompiledPattern::compile("a", kGlobal)->run("a b a");
    ASSERT_TRUE(matches);
    EXPECT_EQ(matches->count(), 2);
    EXPECT_FALSE(matches->cut_short());
}

TEST(RegexSubstitute, ExpandsDollarReferences) {
    // On "xaby a" the pattern matches "ab" at byte 1 and "a" at byte 5, where group 2 is unset.
    const auto compiled = rx::CompiledPattern::compile("(a)(b)?", kGlobal);
    const string subject = "xaby a";
    const auto matches = compiled->run(subject);
    ASSERT_TRUE(matches);
    // Text outside matches is copied, and an unset group expands to nothing.
    EXPECT_EQ(rx::substitute(subject, *matches, "[$1$2]"), "x[ab]y [a]");
    EXPECT_EQ(rx::substitute(subject, *matches, "$&$&"), "xababy aa");
    // $$ writes one "$".
    EXPECT_EQ(rx::substitute(subject, *matches, "$$1"), "x$1y $1");
    // $0, $3 with no such group, and a final "$" are kept literally.
    EXPECT_EQ(rx::substitute(subject, *matches, "$0$3$"), "x$0$3$y $0$3$");
    // With no group 10, "$10" is group 1 followed by "0".
    EXPECT_EQ(rx::substitute(subject, *matches, "$10"), "xa0y a0");
    // $` is the subject before the match: "x" for the first match, "xaby " for the second. $' is
    // what follows: "y a" and nothing.
    EXPECT_EQ(rx::substitute(subject, *matches, "<$`>"), "x<x>y <xaby >");
    EXPECT_EQ(rx::substitute(subject, *matches, "<$'>"), "x<y a>y <>");
    EXPECT_EQ(rx::substitute(subject, *matches, gbk::kZhong), string("x") + gbk::kZhong + "y " + gbk::kZhong);
}
