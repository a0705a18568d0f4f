#include "platform/regex/regex_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/gbk_literals.h"

namespace rx = platform::regex;
using std::string;

namespace {

constexpr rx::Flags kGlobal{false, true, true};

// Every match's group `group` as text, or "<unset>".
std::vector<string> texts(const string& pattern, const string& subject, rx::Flags flags = kGlobal,
                          int group = 0) {
    const auto compiled = rx::CompiledPattern::compile(pattern, flags);
    const auto matches = compiled->run(subject);
    std::vector<string> out;
    if (!matches) return {"<failed>"};
    for (int m = 0; m < matches->count(); ++m) {
        const auto s = matches->span(m, group);
        out.push_back(s.matched ? subject.substr(s.begin, s.end - s.begin) : "<unset>");
    }
    return out;
}

using V = std::vector<string>;

}  // namespace

TEST(RegexEngine, DotExcludesLineFeedOnly) {
    EXPECT_EQ(texts("a.b", "a\rb a\nb axb"), (V{"a\rb", "axb"}));
    EXPECT_EQ(texts("a[\\s\\S]b", "a\nb"), (V{"a\nb"}));
    EXPECT_EQ(texts("a[\\S\\s]b", "a\nb"), (V{"a\nb"}));
}

TEST(RegexEngine, GlobalRunsDoNotOverlapAndStepOverEmptyMatches) {
    EXPECT_EQ(texts("aa", "aaaaa"), (V{"aa", "aa"}));
    EXPECT_EQ(texts("a*", "baa"), (V{"", "aa", ""}));
    EXPECT_EQ(texts("x*", string("a") + gbk::kZhong), (V{"", "", ""}));
    EXPECT_EQ(texts("a", "aaa", rx::Flags{false, true, false}), (V{"a"}));
}

TEST(RegexEngine, FlagsChangeCaseAndLineAnchors) {
    EXPECT_EQ(texts("abc", "ABC abc", rx::Flags{true, true, true}).size(), 2u);
    EXPECT_EQ(texts("abc", "ABC abc", rx::Flags{false, true, true}).size(), 1u);
    EXPECT_EQ(texts("^b$", "a\nb\nc", rx::Flags{false, true, true}), (V{"b"}));
    EXPECT_EQ(texts("^b$", "a\nb\nc", rx::Flags{false, false, true}), V{});
    EXPECT_EQ(texts("c$", "c\n", rx::Flags{false, false, true}), V{});  // "$" only at the very end
}

TEST(RegexEngine, LazyGroupsAndUnsetGroups) {
    EXPECT_EQ(texts("<([\\s\\S]*?)>", "<a><bc>", kGlobal, 1), (V{"a", "bc"}));
    EXPECT_EQ(texts("a(x)?b", "ab", kGlobal, 1), (V{"<unset>"}));
    EXPECT_EQ(texts("(a)|b", "b", kGlobal, 1), (V{"<unset>"}));
}

// Group texts are cut from the subject's own bytes, whatever bytes it holds.
TEST(RegexEngine, InvalidGbkBytesSurviveByteForByte) {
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
    EXPECT_EQ(texts("[\\s\\S]", "\xFF"), (V{"\xFF"}));
    // By the text model a lead byte takes the byte after it, a ">" included.
    EXPECT_EQ(texts("<([\\s\\S]*?)>", "<a\x81>b>", kGlobal, 1), (V{"a\x81>b"}));
}

TEST(RegexEngine, TrailBytesNeverStartALiteral) {
    const string subject = string(gbk::kTrailOpenBracket) + "[" + gbk::kTrailBar + "|" +
                           gbk::kTrailUpperA + "a";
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
        const string pattern = string("x") + c + "(y)";
        const auto compiled = rx::CompiledPattern::compile(pattern, kGlobal);
        ASSERT_TRUE(compiled->ok()) << c;
        EXPECT_EQ(texts(pattern, string("x") + c + "y x" + "y", kGlobal, 1), (V{"y"}));
    }
}

TEST(RegexEngine, RefusedPatternsHaveNoRun) {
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

TEST(RegexEngine, CatastrophicBacktrackingFailsTheRunPromptly) {
    const auto compiled = rx::CompiledPattern::compile("(a+)+b", kGlobal);
    EXPECT_EQ(compiled->run(string(40, 'a') + "!b"), nullptr);
    const auto nested = rx::CompiledPattern::compile("^(\\w+\\s?)*$", kGlobal);
    EXPECT_EQ(nested->run(string(5000, 'a') + "!"), nullptr);
}

// Each start position stays under the step limit, but together they would take minutes: the
// run's CPU budget ends it.
TEST(RegexEngine, QuadraticScansFailOnTheBudget) {
    string subject;
    for (int i = 0; i < 20000; ++i) subject += "<li>a</li>Y ";
    subject += "X";
    const auto compiled = rx::CompiledPattern::compile("<li>([\\s\\S]*?)</li>(?=X|Z)\\w", kGlobal);
    rx::Limits limits;
    limits.cpu_budget_ms = 100;
    EXPECT_EQ(compiled->run(subject, limits), nullptr);
}

TEST(RegexSubstitute, ExpandsDollarReferences) {
    const auto compiled = rx::CompiledPattern::compile("(a)(b)?", kGlobal);
    const string subject = "xaby a";
    const auto matches = compiled->run(subject);
    ASSERT_TRUE(matches);
    EXPECT_EQ(rx::substitute(subject, *matches, "[$1$2]"), "x[ab]y [a]");
    EXPECT_EQ(rx::substitute(subject, *matches, "$&$&"), "xababy aa");
    EXPECT_EQ(rx::substitute(subject, *matches, "$$1"), "x$1y $1");
    EXPECT_EQ(rx::substitute(subject, *matches, "$0$3$"), "x$0$3$y $0$3$");
    EXPECT_EQ(rx::substitute(subject, *matches, "$10"), "xa0y a0");
    EXPECT_EQ(rx::substitute(subject, *matches, "<$`>"), "x<x>y <xaby >");
    EXPECT_EQ(rx::substitute(subject, *matches, "<$'>"), "x<y a>y <>");
    EXPECT_EQ(rx::substitute(subject, *matches, gbk::kZhong), string("x") + gbk::kZhong + "y " + gbk::kZhong);
}
