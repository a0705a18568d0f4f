/*
 * Checks how a fetched page's charset is chosen and how the page becomes local GBK text.
 * charset_for_label maps a label to a converter name, and content_type_charset reads the header's
 * charset parameter. meta_declared_charset prescans the start of the page for a <meta>
 * declaration. decide_page_charset tries a byte order mark, the header, meta and then the bytes
 * themselves, reporting which source decided, and a UTF-8 declaration over bytes mostly not UTF-8
 * gives way to the local code page. page_to_local_text converts the body with that decision.
 */
#include "webaccess/page_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/codepage.h"

using namespace webaccess;
using platform::text::utf8_to_gbk;
using std::string;

namespace {

// u8 literals are char8_t arrays in C++20; the cast lets them build a std::string of the same
// bytes.
string u8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Every GBK-family label maps to the local code page, so expectations compare against its name
// rather than a fixed string.
const string kGb18030 = platform::text::local_code_page();
// 许宁眉头微皱 in both encodings.
const string kFrownUtf8 = u8(u8"许宁眉头微皱");
// The GBK form of the same six characters, converted once when the test program starts.
const string kFrownGbk = utf8_to_gbk(kFrownUtf8);
// The meta declares gbk while a script tag in the same head names utf-8; only the meta may count.
const string kGbkHead =
    "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
    "<script type=\"text/javascript\" charset=\"utf-8\" src=\"/count.js\"></script>";

// Turns the enum into text so EXPECT_STREQ prints a readable source on failure; the final return
// covers values outside the listed enumerators.
const char* source_name(CharsetSource source) {
    switch (source) {
        case CharsetSource::byte_order_mark:
            return "byte order mark";
        case CharsetSource::header:
            return "header";
        case CharsetSource::meta:
            return "meta";
        case CharsetSource::bytes:
            return "bytes";
        case CharsetSource::misdeclared_utf8:
            return "misdeclared utf-8";
    }
    return "";
}

// `valid_chars` three-byte UTF-8 characters and `stray_bytes` bytes that are no UTF-8.
string mixed(int valid_chars, int stray_bytes) {
    // Each valid character is three bytes, so mixed(2, 2) has 6 UTF-8 bytes and 2 stray ones, a
    // stray share of 2/8, exactly a quarter. mixed(2, 3) has 3/9, a third. The ASCII tags add no
    // non-ASCII bytes.
    string out = "<p>";
    for (int k = 0; k < valid_chars; ++k) out += "\xE4\xB8\xAD";
    out += string(static_cast<std::size_t>(stray_bytes), '\xFF');
    return out + "</p>";
}

}  // namespace

TEST(CharsetLabel, NamesWhatBrowsersRead) {
    // Labels are trimmed and compared without case. The GBK family goes to the local code page,
    // latin-1 labels to CP1252 and utf-16 to UTF-16LE. Unknown labels, empty ones and ones with
    // extra punctuation give an empty name.
    const struct {
        const char* label;
        string charset;
    } cases[] = {
        {"utf-8", "UTF-8"},
        {" UTF8 ", "UTF-8"},
        {"Utf-8", "UTF-8"},
        {"gbk", kGb18030},
        {"GB2312", kGb18030},
        {"gb18030", kGb18030},
        {"X-GBK", kGb18030},
        {"big5", "BIG5-HKSCS"},
        {"ISO-8859-1", "CP1252"},
        {"latin1", "CP1252"},
        {"windows-1252", "CP1252"},
        {"utf-16", "UTF-16LE"},
        {"utf-16be", "UTF-16BE"},
        {"shift_jis", "CP932"},
        {"utf-9", ""},
        {"", ""},
        {"utf-8;", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(charset_for_label(c.label), c.charset) << c.label;
}

TEST(ContentTypeCharset, ReadsTheParameter) {
    // The parameter name ignores case and spaces around "=", and quotes are stripped. Later
    // parameters are ignored, and a quoted ";" in an earlier parameter does not end it. x-charset
    // or a bare charset gives an empty result.
    const struct {
        const char* content_type;
        const char* charset;
    } cases[] = {
        {"text/html; charset=utf-8", "utf-8"},
        {"text/html;charset=GBK", "GBK"},
        {"text/html; CHARSET = gb2312 ; q=1", "gb2312"},
        {"text/html; charset=\"utf-8\"", "utf-8"},
        {"text/html; x-charset=utf-8", ""},
        {"text/html; foo=\"a;b\"; charset=big5", "big5"},
        {"text/html", ""},
        {"text/html; charset", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content_type_charset(c.content_type), c.charset) << c.content_type;
    }
}

// Only a <meta> tag declares; everything else that names a charset is ignored.
TEST(MetaDeclaredCharset, ReadsTagsAsHtmlDoes) {
    // The declaration must sit in a real <meta> tag that ends within the first 1024 bytes. The
    // cut-off row puts 1,010 spaces before a 22-byte tag, which then ends at byte 1,032. A charset
    // attribute beats content, the first of a repeated attribute wins, an unknown label lets a
    // later meta decide, and content counts only beside http-equiv.
    const struct {
        const char* what;
        string page;
        string charset;
    } cases[] = {
        {"meta charset", "<head><meta charset=\"utf-8\">", "UTF-8"},
        {"unquoted, capitals", "<HEAD><META CHARSET=UTF-8>", "UTF-8"},
        {"self-closing", "<meta charset='gbk'/>", kGb18030},
        {"http-equiv with content", kGbkHead, kGb18030},
        {"content before http-equiv",
         "<meta content=\"text/html; charset=utf-8\" http-equiv=\"content-type\">", "UTF-8"},
        {"content quoting its charset",
         "<meta http-equiv=Content-Type content=\"x; charset='big5'\">", "BIG5-HKSCS"},
        {"content without http-equiv", "<meta name=\"x\" content=\"text/html; charset=utf-8\">",
         ""},
        {"charset attribute beats content",
         "<meta http-equiv=\"Content-Type\" charset=\"gbk\" content=\"text/html; charset=utf-8\">",
         kGb18030},
        {"first of a repeated attribute", "<meta charset=\"gbk\" charset=\"utf-8\">", kGb18030},
        {"unknown label, then a known one", "<meta charset=\"nonsense\"><meta charset=\"gbk\">",
         kGb18030},
        {"utf-16 read as utf-8", "<meta charset=\"utf-16\">", "UTF-8"},
        {"script's charset", "<script charset=\"utf-8\" src=\"a.js\"></script>", ""},
        {"link's charset", "<link rel=stylesheet charset=utf-8 href=a.css>", ""},
        {"inside a comment", "<!-- <meta charset=\"utf-8\"> -->", ""},
        {"inside another tag's attribute", "<div title=\"<meta charset=utf-8>\">x</div>", ""},
        {"in the text", "<p>charset=utf-8 <meta-data charset=utf-8></p>", ""},
        {"after the first 1024 bytes", string(1024, ' ') + "<meta charset=\"utf-8\">", ""},
        {"cut off by the 1024 bytes", string(1010, ' ') + "<meta charset=\"utf-8\">", ""},
        {"after a comment and a doctype",
         "<!DOCTYPE html><!-- a -- b --><?xml x?><meta charset=utf-8>", "UTF-8"},
        {"meta without attributes, then one", "<meta><meta charset=gbk>", kGb18030},
        {"nothing", "", ""},
    };
    // The expected values are converter names from charset_for_label, not the labels as written.
    for (const auto& c : cases) EXPECT_EQ(meta_declared_charset(c.page), c.charset) << c.what;
}

TEST(DecidePageCharset, FollowsTheBrowsersOrder) {
    // The rows walk the order: a byte order mark beats the header, the header beats meta, and an
    // unknown header label falls through to meta. With nothing declared the bytes decide, and
    // plain ASCII counts as UTF-8. A UTF-8 declaration over GBK bytes gives the local code page
    // with source misdeclared_utf8, while one cut character does not.
    const struct {
        const char* what;
        string body;
        const char* content_type;
        string charset;
        CharsetSource source;
    } cases[] = {
        {"UTF-8 mark beats the header", "\xEF\xBB\xBF" + kFrownUtf8, "text/html; charset=gbk",
         "UTF-8", CharsetSource::byte_order_mark},
        {"UTF-16 mark",
         "\xFF\xFE"
         "a\0",
         "text/html", "UTF-16LE", CharsetSource::byte_order_mark},
        {"header beats meta", "<meta charset=gbk>" + kFrownUtf8, "text/html; charset=UTF-8",
         "UTF-8", CharsetSource::header},
        {"header gbk over valid UTF-8 bytes", kFrownUtf8, "text/html; charset=gbk", kGb18030,
         CharsetSource::header},
        {"header gb2312", kFrownGbk, "text/html; charset=GB2312", kGb18030, CharsetSource::header},
        {"unknown header label, meta decides", "<meta charset=utf-8>" + kFrownUtf8,
         "text/html; charset=nonsense", "UTF-8", CharsetSource::meta},
        {"meta only", kGbkHead + kFrownGbk, "text/html", kGb18030, CharsetSource::meta},
        {"stray utf-8 only: the bytes decide", "<script charset=\"utf-8\"></script>" + kFrownGbk,
         "text/html", kGb18030, CharsetSource::bytes},
        {"nothing declared, valid UTF-8", kFrownUtf8, "", "UTF-8", CharsetSource::bytes},
        {"nothing declared, GBK", kFrownGbk, "", kGb18030, CharsetSource::bytes},
        {"nothing declared, ASCII", "<p>abc</p>", "text/html", "UTF-8", CharsetSource::bytes},
        {"big5 header", "\xA4\xA4", "text/html; charset=big5", "BIG5-HKSCS", CharsetSource::header},
        {"latin-1 meta", "<meta charset=iso-8859-1>caf\xE9", "", "CP1252", CharsetSource::meta},
        {"GBK page behind a UTF-8 header", kFrownGbk, "text/html; charset=utf-8", kGb18030,
         CharsetSource::misdeclared_utf8},
        {"GBK page behind a UTF-8 meta", "<meta charset=utf-8>" + kFrownGbk, "", kGb18030,
         CharsetSource::misdeclared_utf8},
        {"UTF-8 page with one cut character", kFrownUtf8.substr(0, 5) + kFrownUtf8.substr(6),
         "text/html; charset=utf-8", "UTF-8", CharsetSource::header},
        // The safety net's threshold: more than a quarter of the non-ASCII bytes not UTF-8.
        {"one stray byte among many characters", mixed(100, 1), "text/html; charset=utf-8", "UTF-8",
         CharsetSource::header},
        {"a quarter of the bytes stray", mixed(2, 2), "text/html; charset=utf-8", "UTF-8",
         CharsetSource::header},
        {"a third of the bytes stray", mixed(2, 3), "text/html; charset=utf-8", kGb18030,
         CharsetSource::misdeclared_utf8},
    };
    for (const auto& c : cases) {
        // In the threshold rows, mixed(100, 1) has 1 stray byte in 301 and mixed(2, 2) has exactly
        // a quarter. Neither exceeds a quarter, so only mixed(2, 3) is switched.
        const PageCharset decided = decide_page_charset(c.body, c.content_type);
        EXPECT_EQ(decided.name, c.charset) << c.what;
        // Sources are compared by name, so a mismatch prints readable text rather than an enum
        // value.
        EXPECT_STREQ(source_name(decided.source), source_name(c.source)) << c.what;
    }
}

// A malformed sequence costs its own character; the rest of the page reads right.
TEST(PageToLocalText, ConvertsWithTheDecidedCharset) {
    // Byte 5 is the last byte of the second three-byte character. The expected text keeps the
    // third character, so decoding must restart at the lead byte that follows the cut.
    const string cut = kFrownUtf8.substr(0, 5) + kFrownUtf8.substr(6);  // 宁 loses its last byte
    const string gbk_without_ning = utf8_to_gbk(u8(u8"许眉头微皱"));
    // A truncated sequence at the very end and single stray 0xFF or 0xA0 bytes are dropped with
    // nothing else lost, and a byte order mark is removed. Text already in the local code page,
    // even behind a UTF-8 header, comes back byte for byte, a trailing lone 0x81 included. Latin-1
    // reads as windows-1252, so 0x80 becomes the euro sign, and empty input gives empty text.
    const struct {
        const char* what;
        string body;
        const char* content_type;
        string text;
    } cases[] = {
        {"declared UTF-8", kFrownUtf8, "text/html; charset=utf-8", kFrownGbk},
        {"one character cut short", cut, "text/html; charset=utf-8", gbk_without_ning},
        {"cut short at the very end", kFrownUtf8 + "\xE5\xAE", "text/html; charset=utf-8",
         kFrownGbk},
        {"one stray 0xFF", kFrownUtf8.substr(0, 3) + "\xFF" + kFrownUtf8.substr(3),
         "text/html; charset=utf-8", kFrownGbk},
        {"one stray 0xA0 in a meta-declared page",
         "<meta charset=\"utf-8\">" + kFrownUtf8.substr(0, 9) + "\xA0" + kFrownUtf8.substr(9), "",
         "<meta charset=\"utf-8\">" + kFrownGbk},
        {"a mark is dropped", "\xEF\xBB\xBF" + kFrownUtf8, "", kFrownGbk},
        {"UTF-16 with its mark", string("\xFF\xFE\x2D\x4E\x87\x65", 6), "",
         utf8_to_gbk(u8(u8"中文"))},
        {"GBK kept byte for byte", kFrownGbk + "\x81", "text/html; charset=gbk",
         kFrownGbk + "\x81"},
        {"GBK behind a UTF-8 header kept", kFrownGbk, "text/html; charset=utf-8", kFrownGbk},
        {"big5", "\xA4\xA4\xA4\xE5", "text/html; charset=big5", utf8_to_gbk(u8(u8"中文"))},
        {"latin-1 is windows-1252", "caf\xE9 \x80", "text/html; charset=iso-8859-1",
         utf8_to_gbk(u8(u8"café €"))},
        {"nothing declared, UTF-8 bytes", kFrownUtf8, "text/html", kFrownGbk},
        {"empty", "", "text/html; charset=utf-8", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_to_local_text(c.body, c.content_type), c.text) << c.what;
}
