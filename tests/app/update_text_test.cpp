// The update page's text: fields, the message shown, which addresses may reach the browser.
#include <gtest/gtest.h>

#include <string>

#include "app/gbk.h"
#include "app/settings/update_text.h"

namespace {

using app::gbk;

// The four expected fields are read only when four_or_more is true.
struct FieldsCase {
    std::string text;
    bool four_or_more;
    std::string version, notes, url, date;
};

TEST(UpdateTextTest, SplitsAtEverySeparatorAndNeedsFourFields) {
    // An empty notes field is accepted, but an empty final field is not. Fields after the fourth
    // are dropped. Splitting happens at every "|", so in "1.4|a|b|c|d" the notes get only "a" and
    // each later field moves one place.
    const FieldsCase cases[] = {
        {"", false, "", "", "", ""},
        {"1.3", false, "", "", "", ""},
        {"1.4|n|http://a.test/|", false, "", "", "", ""},  // nothing after the final "|"
        {"1.4|n|http://a.test/|2017.1.1", true, "1.4", "n", "http://a.test/", "2017.1.1"},
        {"1.4||http://a.test/|d|more|fields", true, "1.4", "", "http://a.test/", "d"},
        {"1.4|a|b|c|d", true, "1.4", "a", "b", "c"},  // a "|" in the notes shifts the rest
    };
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Returns an optional, and continue skips the field checks when it is empty.
        const auto info = app::parse_update_text(c.text);
        ASSERT_EQ(info.has_value(), c.four_or_more);
        if (!info) continue;
        EXPECT_EQ(info->latest_version, c.version);
        EXPECT_EQ(info->release_notes, c.notes);
        EXPECT_EQ(info->download_url, c.url);
        EXPECT_EQ(info->release_date, c.date);
    }
}

TEST(UpdateTextTest, ASeparatorByteInsideAGbkCharacterDoesNotSplit) {
    // 億 is 83 7C in GBK: its second byte is "|".
    const std::string notes = gbk(u8"一億字");
    ASSERT_NE(notes.find('|'), std::string::npos);
    const auto info = app::parse_update_text("1.4|" + notes + "|http://a.test/|d");
    ASSERT_TRUE(info.has_value());
    // The notes come back whole, and the date is still the fourth field, so the parser stepped
    // over the two-byte character instead of splitting inside it.
    EXPECT_EQ(info->release_notes, notes);
    EXPECT_EQ(info->release_date, "d");
}

TEST(UpdateTextTest, MessageHasTheNotesTheHyphenLineAndTheDate) {
    // The field order is version, notes, address, date. Each line-break mark in the notes becomes
    // CRLF in the message.
    const app::UpdateInfo info{"1.4", gbk(u8"A#换行符B"), "http://a.test/", "2017.1.1"};
    EXPECT_EQ(app::update_message(info),
              "A\r\nB" + std::string(24, '-') + "\r\n" + gbk(u8"发布时间：") + "2017.1.1");
}

TEST(UpdateTextTest, LineBreakMarksAreCaseSensitiveAndAtMostTen) {
    std::string notes;
    for (int i = 0; i < 11; ++i) notes += gbk(u8"#换行符");
    // Eleven marks in a row: only the first ten become CRLF, so the message starts with ten CRLFs
    // followed by one mark kept as written.
    const std::string message = app::update_message({"1.4", notes, "", ""});
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += "\r\n";
    expected += gbk(u8"#换行符");
    EXPECT_EQ(message.substr(0, expected.size()), expected);
}

TEST(UpdateTextTest, OnlyWebAddressesMayBeOpened) {
    const struct {
        const char* address;
        bool web;
    } cases[] = {
        {"http://news.mozhou.test/download/novel-1.4.zip", true},
        {"https://news.mozhou.test/d", true},
        {"HTTP://news.mozhou.test/", true},
        {"", false},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"ftp://news.mozhou.test/x.zip", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"http://a.test/ --new-window", false},
        {"http://a.test/\nfile:///etc/passwd", false},
        {" http://a.test/", false},
    };
    // Only http and https are accepted, in any letter case, and a host must follow "//". A leading
    // space, an embedded space or a line break makes the address refused.
    for (const auto& c : cases) EXPECT_EQ(app::is_web_address(c.address), c.web) << c.address;
}

}  // namespace
