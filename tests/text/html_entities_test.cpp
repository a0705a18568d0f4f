/*
 * Checks decode_html_entities on GBK text: named, decimal and hexadecimal character references
 * become GBK bytes, or four-byte GB18030 codes where GBK has none. The helper g converts UTF-8
 * literals to that form, so expectations can be written as readable text. Each reference is
 * decoded once and only when it is complete and valid; anything else is returned unchanged.
 */
#include "platform/text/html_entities.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/codepage.h"
#include "tests/text/gbk_literals.h"

namespace {

using platform::text::decode_html_entities;
using platform::text::utf8_to_gbk;

// GBK (GB18030 where GBK has no code) of a UTF-8 literal.
std::string g(const char8_t* utf8) {
    // u8 literals are char8_t arrays, so they are reinterpreted as char for utf8_to_gbk.
    return utf8_to_gbk(reinterpret_cast<const char*>(utf8));
}

struct Case {
    const char* name;
    std::string text;
    std::string decoded;
};

TEST(HtmlEntities, DecodesCompleteReferencesOnce) {
    // The expectations show that "&AMP;" decodes but "&Amp;" does not. Numbers 128 to 159 map
    // through windows-1252, except 129, which stays U+0081. A decoded "&" never starts a new
    // reference.
    const Case cases[] = {
        {"title of a result", g(u8"Book2024 ABC &amp; 九天 Vol.3"),
         g(u8"Book2024 ABC & 九天 Vol.3")},
        {"author of a result", g(u8"张&amp;李 &lt;Tom&gt;"), g(u8"张&李 <Tom>")},
        {"quotes", "&quot;a&quot; &apos;b&#39; &#x27;c&#X27;", "\"a\" 'b' 'c'"},
        {"a name found in GBK", "&middot;", g(u8"·")},
        {"names are case-sensitive", "&AMP;&Amp;", "&&Amp;"},
        {"HTML5 names", "&hellip;&rarr;&NotEqualTilde;", g(u8"…→\u2242\u0338")},
        {"decimal and hexadecimal", "&#20013;&#x6587;&#X41;&#0065;",
         std::string(gbk::kZhong) + gbk::kWen + "AA"},
        {"outside GBK: GB18030", "&#x1F600;", gbk::kEmoji},
        {"beyond the BMP, decimal and hexadecimal", "&#65536;&#x20000;&#x10FFFF;&#1114111;",
         g(u8"\U00010000\U00020000\U0010FFFF\U0010FFFF")},
        {"a name beyond the BMP", "&Afr;&fopf;", g(u8"\U0001D504\U0001D557")},
        {"the last characters of the BMP", "&#xFFFD;&#xFFFF;&#xE5E5;", g(u8"\uFFFD\uFFFF\uE5E5")},
        {"no-break space is no plain space", "a&nbsp;b", g(u8"a\u00A0b")},
        {"numbers 128 to 159 read as windows-1252", "&#150;&#x80;&#129;", g(u8"–€\u0081")},
        {"decoded once", "&amp;lt; &amp;amp;", "&lt; &amp;"},
        {"next to each other", "&lt;&lt;&gt;", "<<>"},
        {"text after a GBK letter whose second byte is a letter",
         std::string(gbk::kTrailLowerA) + "&amp;" + gbk::kTrailUpperA,
         std::string(gbk::kTrailLowerA) + "&" + gbk::kTrailUpperA},
        {"no reference at all", g(u8"九天神歌 & more"), g(u8"九天神歌 & more")},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_html_entities(c.text), c.decoded) << c.name;
}

TEST(HtmlEntities, NoBreakSpaceAsPlainSpaceOnRequest) {
    const std::string text = g(u8"a&nbsp;b&#160;c&#xA0;d e&ensp;");
    // With true, no-break spaces written by name, in decimal or in hexadecimal all become plain
    // spaces.
    EXPECT_EQ(decode_html_entities(text, true), g(u8"a b c d e "));
    EXPECT_EQ(decode_html_entities(text), g(u8"a b c d e "));
}

TEST(HtmlEntities, LeavesWhatIsNoCompleteValidReference) {
    // A name of forty letters, unknown and followed by a semicolon, must come back unchanged.
    const std::string long_name = "&" + std::string(40, 'a') + ";";
    // These are rejected: zero, surrogates, values past U+10FFFF or too large to hold, unknown
    // names, a missing semicolon, no digits, a space after "&" and a name starting with a digit.
    for (const std::string text : {"&#0;",
                                   "&#x0;",
                                   "&#xD800;",
                                   "&#55296;",
                                   "&#xDFFF;",
                                   "&#x110000;",
                                   "&#1114112;",
                                   "&#99999999999999999999999;",
                                   "&#xFFFFFFFFFFFFFFFF;",
                                   "&nosuch;",
                                   "&amp",
                                   "&amp b",
                                   "&#65",
                                   "&#x41 ",
                                   "&#;",
                                   "&#x;",
                                   "&#xG;",
                                   "& amp;",
                                   "&;",
                                   "&",
                                   "a & b",
                                   "&1abc;",
                                   long_name.c_str()}) {
        EXPECT_EQ(decode_html_entities(text), text) << text;
    }
}

}  // namespace
