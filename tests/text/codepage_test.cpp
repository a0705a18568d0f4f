/*
 * Checks the conversions between local GBK text (GB18030 where GBK has no code) and UTF-8, UTF-16
 * or any named charset, along with the single-character decoder and encoder. The lossy converters
 * drop the bytes and units they cannot read. convert instead returns an empty optional on bad
 * input or an unknown charset. Two exhaustive tests hold decode_char_at and encode_local_char to
 * the whole-string conversions, so the per-character and bulk paths must agree code for code.
 */
#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/gbk_chars.h"
#include "tests/text/gbk_literals.h"

namespace t = platform::text;
using std::string;

TEST(CodePage, ConvertsBetweenGbkUtf8AndUtf16) {
    const string gbk = string(gbk::kZhong) + gbk::kWen + "ab";
    // The literals are split where an ASCII letter follows a hex escape; joined, "\x87ab" would be
    // one escape that swallows the hex digits a and b.
    EXPECT_EQ(t::gbk_to_utf8(gbk),
              "\xE4\xB8\xAD\xE6\x96\x87"
              "ab");
    EXPECT_EQ(t::utf8_to_gbk("\xE4\xB8\xAD\xE6\x96\x87"
                             "ab"),
              gbk);
    EXPECT_EQ(t::gbk_to_utf16(gbk), u"\u4E2D\u6587ab");
    EXPECT_EQ(t::utf16_to_gbk(u"\u4E2D\u6587ab"), gbk);
}

TEST(CodePage, KeepsCharactersOutsideGbkAsGb18030) {
    const string emoji_utf8 = "\xF0\x9F\x98\x80";
    EXPECT_EQ(t::utf8_to_gbk(emoji_utf8), gbk::kEmoji);
    EXPECT_EQ(t::gbk_to_utf8(gbk::kEmoji), emoji_utf8);
    EXPECT_EQ(t::utf16_to_gbk(u"\U0001F600"), gbk::kEmoji);
}

TEST(CodePage, DropsInvalidInputBytes) {
    // A lone 0x80 and a lone 0xFF are dropped, and the ASCII letters around them stay.
    EXPECT_EQ(t::gbk_to_utf8("a\x80"
                             "b\xFF"),
              "ab");
    // A lead byte with no continuation, and one with only one of its two continuations, are both
    // dropped whole.
    EXPECT_EQ(t::utf8_to_gbk("a\xC3"
                             "b\xE4\xB8"),
              "ab");
    EXPECT_EQ(t::utf16_to_gbk(std::u16string(u"a") + char16_t(0xD800) + u"b"), "ab");
}

TEST(CodePage, StrictConversionReportsFailure) {
    // convert returns the target's raw bytes: one BMP character in UTF-16LE is two bytes, low byte
    // first.
    EXPECT_EQ(t::convert("\xE4\xB8\xAD", "UTF-8", "UTF-16LE"), string("\x2D\x4E", 2));
    // Unlike the lossy converters, the strict conversion fails on a truncated sequence instead of
    // dropping it.
    EXPECT_FALSE(t::convert("\xE4\xB8", "UTF-8", "UTF-16LE").has_value());
    EXPECT_FALSE(t::convert("abc", "NO-SUCH-CHARSET", "UTF-8").has_value());
}

// Every two-byte GBK code survives the trip to UTF-8 and back unchanged, and the character
// decoder agrees with iconv on it. (One conversion of all codes, each on a line of its own.)
TEST(CodePage, EveryTwoByteCodeRoundTrips) {
    // Each code is a lead byte 0x81–0xFE and a trail byte 0x40–0xFE without 0x7F, plus a newline,
    // so every code takes exactly three bytes: 126 × 190 = 23,940 codes in 71,820 bytes.
    string joined;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            joined += static_cast<char>(lead);
            joined += static_cast<char>(trail);
            joined += '\n';
        }
    }
    EXPECT_EQ(t::utf8_to_gbk(t::gbk_to_utf8(joined)), joined);
    const std::u32string chars = t::decode_lossy(joined, t::local_code_page());
    // The count is one character per code plus one per newline, so any dropped or split code would
    // change it.
    ASSERT_EQ(chars.size(), joined.size() / 3 * 2);
    for (std::size_t k = 0; k < joined.size() / 3; ++k) {
        // The k-th code starts at byte 3k. The lone decoder must find it valid, two bytes long and
        // equal to what the bulk decode gave at index 2k.
        const auto decoded = t::decode_char_at(joined, 3 * k);
        ASSERT_TRUE(decoded.valid) << k;
        ASSERT_EQ(decoded.length, 2) << k;
        ASSERT_EQ(decoded.code_point, chars[2 * k]) << k;
        ASSERT_EQ(chars[2 * k + 1], U'\n');
    }
}

TEST(CodePage, DecodesCharactersByTheTextModel) {
    struct Case {
        string text;
        bool valid;
        int length;
        char32_t code_point;
    };
    // Invalid input still reports a length, so a caller can step past it; the code point is
    // compared only for valid cases.
    const Case cases[] = {
        {"A", true, 1, U'A'},
        {gbk::kZhong, true, 2, U'\u4E2D'},
        {gbk::kEmoji, true, 4, U'\U0001F600'},
        {"\x81\x30\x81\x30", true, 4, U'\u0080'},
        {"\x81", false, 1, 0},      // lone lead byte at the end
        {"\x81\x20", false, 2, 0},  // no GBK trail byte: still two bytes by the text model
        {"\x80\x41", false, 2, 0},
        {"\xFF\xFF", false, 2, 0},
        {"\x81\x30\x20\x30", false, 2, 0},  // looks like a four-byte start, is not
    };
    for (const auto& c : cases) {
        const auto d = t::decode_char_at(c.text, 0);
        EXPECT_EQ(d.valid, c.valid) << c.text;
        EXPECT_EQ(d.length, c.length) << c.text;
        if (c.valid) {
            EXPECT_EQ(d.code_point, c.code_point) << c.text;
        }
    }
}

// One character at a time gives what one conversion of them all gives, for every code point
// (surrogates, which are no characters, as "?"; beyond U+10FFFF too).
TEST(CodePage, EncodesSingleCharactersAsTheConverterEncodesThem) {
    const auto append_local_char = [](string& out, char32_t c) {
        char bytes[4];
        // encode_local_char fills at most four bytes and returns how many it used, and only those
        // are appended.
        out.append(bytes, t::encode_local_char(c, bytes));
    };
    std::u32string chars;
    string one_by_one;
    // The loop runs two past U+10FFFF, so out-of-range values are covered too.
    for (char32_t c = 0; c <= 0x110001; ++c) {
        // Surrogates go into the bulk string as "?", so each lone surrogate must encode to exactly
        // the bytes of "?".
        chars += c >= 0xD800 && c <= 0xDFFF ? U'?' : c;
        append_local_char(one_by_one, c);
    }
    // The last two values, 0x110000 and 0x110001, are likewise expected as "?".
    chars.back() = U'?';
    chars[chars.size() - 2] = U'?';
    const string at_once = t::encode_lossy(chars, t::local_code_page());
    // std::mismatch over both whole ranges finds the first differing byte, so a failure prints an
    // offset instead of two very long strings.
    const auto [mine, theirs] =
        std::mismatch(one_by_one.begin(), one_by_one.end(), at_once.begin(), at_once.end());
    EXPECT_TRUE(mine == one_by_one.end() && theirs == at_once.end())
        << "first difference at byte " << mine - one_by_one.begin();
    string some;
    for (const char32_t c : {U'a', U'\u4E2D', U'\u00A0', U'\U0001F600', U'\U0010FFFF'}) {
        append_local_char(some, c);
    }
    // The expected bytes follow the order of the characters above: ASCII, a two-byte code, then
    // three four-byte GB18030 codes.
    EXPECT_EQ(some,
              "a" + string(gbk::kZhong) + "\x81\x30\x84\x32" + gbk::kEmoji + "\xE3\x32\x9A\x35");
}
