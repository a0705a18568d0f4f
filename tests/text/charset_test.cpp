/*
 * Checks the charset helpers of webaccess against fixed byte strings. url_encode works byte by
 * byte. convert_charset goes from UTF-8 to GBK by default, drops skipped output bytes, invalid
 * input and a byte order mark, and keeps characters GBK lacks. For non-empty input, the wide
 * conversions give two-byte little-endian units ending in a zero unit.
 */
#include "webaccess/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/gbk_literals.h"
#include "webaccess/regex_object.h"

using namespace webaccess;
using std::string;

namespace {
const string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const string kZhongWenGbk = string(gbk::kZhong) + gbk::kWen;
}  // namespace

TEST(UrlEncode, EncodesByteByByte) {
    struct Case {
        string text;
        bool keep_unreserved, utf8_first;
        string expected;
    };
    // keep_unreserved spares only letters, digits, '-' and '.', so '_', '~', '/' and '+' are still
    // encoded. utf8_first turns the two GBK bytes into three UTF-8 bytes before encoding.
    const Case cases[] = {
        {"a b", false, false, "%61%20%62"},
        {"a b", true, false, "a%20b"},
        {"A-Z_9.~/", true, false, "A-Z%5F9.%7E%2F"},
        {gbk::kZhong, false, false, "%D6%D0"},
        {gbk::kZhong, false, true, "%E4%B8%AD"},
        {gbk::kZhong, true, true, "%E4%B8%AD"},
        {"\t", false, false, "%09"},
        {"", false, false, ""},
        {"+", true, false, "%2B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_encode(c.text, c.keep_unreserved, c.utf8_first), c.expected) << c.text;
    }
}

TEST(ConvertCharset, DefaultsToUtf8IntoGbk) {
    const int depth = com_depth();
    EXPECT_EQ(convert_charset(kZhongWenUtf8), kZhongWenGbk);
    EXPECT_EQ(convert_charset(kZhongWenUtf8, string(), string()), kZhongWenGbk);
    // The conversion must leave com_depth() where it was before the call.
    EXPECT_EQ(com_depth(), depth);
}

TEST(ConvertCharset, ConvertsBothWaysAndSkipsOutputBytes) {
    EXPECT_EQ(convert_charset(kZhongWenGbk, string("GBK"), string("UTF-8")), kZhongWenUtf8);
    // The fourth argument drops that many bytes from the front of the output: 2 leaves four of the
    // six UTF-8 bytes, 6 or 60 leave none, and 0 and -1 keep all. Charset names match regardless
    // of case.
    EXPECT_EQ(convert_charset(kZhongWenGbk, string("GBK"), string("UTF-8"), 2), kZhongWenUtf8.substr(2));
    EXPECT_EQ(convert_charset(kZhongWenGbk, string("gbk"), string("utf-8"), 0), kZhongWenUtf8);
    EXPECT_EQ(convert_charset(kZhongWenGbk, string("GBK"), string("UTF-8"), 6), "");
    EXPECT_EQ(convert_charset(kZhongWenGbk, string("GBK"), string("UTF-8"), 60), "");
    EXPECT_EQ(convert_charset(kZhongWenGbk, string("GBK"), string("UTF-8"), -1), kZhongWenUtf8);
}

TEST(ConvertCharset, EmptyOrUnknownGivesEmptyBytes) {
    EXPECT_EQ(convert_charset(""), "");
    // An unknown charset on either side gives empty bytes rather than the input.
    EXPECT_EQ(convert_charset("abc", string("NO-SUCH-CHARSET")), "");
    EXPECT_EQ(convert_charset("abc", {}, string("NO-SUCH-CHARSET")), "");
}

TEST(ConvertCharset, KeepsCharactersOutsideGbk) {
    const string page = "<p>\xF0\x9F\x98\x80 " + kZhongWenUtf8 + "</p>";
    const Bytes gbk = convert_charset(page);
    EXPECT_EQ(gbk, string("<p>") + gbk::kEmoji + " " + kZhongWenGbk + "</p>");
    // No '?' stands in for the character, and converting back restores the page exactly.
    EXPECT_EQ(gbk.find('?'), string::npos);
    EXPECT_EQ(convert_charset(gbk, string("GBK"), string("UTF-8")), page);
}

TEST(ConvertCharset, DropsAByteOrderMarkAndInvalidBytes) {
    EXPECT_EQ(convert_charset("\xEF\xBB\xBF" "a" + kZhongWenUtf8), "a" + kZhongWenGbk);
    // A stray 0xFF and a cut-off sequence at the end are dropped, while an embedded NUL passes
    // through.
    EXPECT_EQ(convert_charset("a\xFF" "b\xE4\xB8"), "ab");
    EXPECT_EQ(convert_charset(string("a\0b", 3)), string("a\0b", 3));
}

TEST(GbkToUtf8, ConvertsThroughUtf16) {
    EXPECT_EQ(gbk_to_utf8("abc"), "abc");
    EXPECT_EQ(gbk_to_utf8(gbk::kZhong), "\xE4\xB8\xAD");
    EXPECT_EQ(gbk_to_utf8(gbk::kEmoji), "\xF0\x9F\x98\x80");
    EXPECT_EQ(gbk_to_utf8(""), "");
    // Unlike convert_charset, this stops at the first NUL.
    EXPECT_EQ(gbk_to_utf8(string("a\0b", 3)), "a");
}

TEST(WideConversions, SizeAndTerminateAsDocumented) {
    EXPECT_EQ(multibyte_to_wide("ab", 936), string("a\0b\0\0\0", 6));
    EXPECT_EQ(multibyte_to_wide(gbk::kZhong, 936), string("\x2D\x4E\0\0", 4));
    // Sized by the local code page (three units and the NUL); the spare unit stays zero.
    EXPECT_EQ(multibyte_to_wide(kZhongWenUtf8), string("\x2D\x4E\x87\x65\0\0\0\0", 8));
    EXPECT_EQ(multibyte_to_wide(""), "");
    EXPECT_EQ(multibyte_to_wide(gbk::kEmoji, 0), string("\x3D\xD8\x00\xDE\0\0", 6));
    EXPECT_EQ(wide_to_multibyte(string("\x2D\x4E\0\0", 4)), gbk::kZhong);
    EXPECT_EQ(wide_to_multibyte(string("\x2D\x4E\0\0", 4), 65001), "\xE4\xB8\xAD");
    // Conversion back stops at the first zero unit.
    EXPECT_EQ(wide_to_multibyte(string("a\0\0\0b\0", 6)), "a");
    EXPECT_EQ(wide_to_multibyte(""), "");
    EXPECT_EQ(wide_to_multibyte(string("\x3D\xD8\x00\xDE", 4), 936), gbk::kEmoji);
    EXPECT_EQ(wide_to_multibyte(string("\x2D\x4E", 2), 1252), "?");  // no such character there
    EXPECT_EQ(wide_to_multibyte(string("\x2D\x4E", 2), 123456), "");  // unknown code page
}
