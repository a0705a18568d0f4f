// The charset of a page through the real request path: what the text routine gives for pages
// that are declared one way or another, cut short, misdeclared or merely mention "utf-8".
#include <gtest/gtest.h>

#include <string>

#include "platform/net/runtime.h"
#include "platform/text/codepage.h"
#include "raw_server.h"
#include "webaccess/http_request.h"

namespace {

using net_test::http_response;
using net_test::RawServer;
using net_test::Reply;
using platform::text::utf8_to_gbk;

std::string u8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// A chapter's first line, 许宁眉头微皱，看着窗外的雨。
const std::string line_utf8 = u8(u8"许宁眉头微皱，看着窗外的雨。");
const std::string line_gbk = utf8_to_gbk(line_utf8);
// The same line without its second character, 宁.
const std::string line_without_ning_gbk = utf8_to_gbk(u8(u8"许眉头微皱，看着窗外的雨。"));

const std::string utf8_meta = "<head><meta charset=\"utf-8\"><title>t</title></head>";
const std::string gbk_meta =
    "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><title>t</title>"
    "</head>";
const std::string stray_script =
    "<head><script type=\"text/javascript\" charset=\"utf-8\" "
    "src=\"http://stats.test/count.js\"></script></head>";

class PageCharsetRequestTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::net::global_init()); }
};

TEST_F(PageCharsetRequestTest, TextIsReadInTheCharsetThePageIsIn) {
    // 宁 is E5 AE 81: cut short to its first two bytes, as a server cutting texts by bytes does.
    const std::string cut = line_utf8.substr(0, 3) + line_utf8.substr(3, 2) + line_utf8.substr(6);
    const std::string stray_ff = line_utf8.substr(0, 6) + "\xFF" + line_utf8.substr(6);
    const std::string utf8_header = "Content-Type: text/html; charset=utf-8\r\n";
    const std::string plain_header = "Content-Type: text/html\r\n";
    struct Case {
        const char* what;
        std::string headers;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8 header and meta, one character cut short", utf8_header, utf8_meta + "<p>" + cut,
         utf8_meta + "<p>" + line_without_ning_gbk},
        {"UTF-8 header, one stray 0xFF", utf8_header, "<p>" + stray_ff, "<p>" + line_gbk},
        {"UTF-8 meta only, one character cut short", plain_header, utf8_meta + cut,
         utf8_meta + line_without_ning_gbk},
        {"GBK page behind a UTF-8 header", utf8_header, utf8_meta + "<p>" + line_gbk,
         utf8_meta + "<p>" + line_gbk},
        {"GBK meta only", plain_header, gbk_meta + line_gbk, gbk_meta + line_gbk},
        {"GBK meta only, text valid as UTF-8 too", plain_header, gbk_meta + line_utf8,
         gbk_meta + line_utf8},
        {"GBK header, meta and a UTF-8 script, a cookie naming utf-8",
         "Content-Type: text/html; charset=gbk\r\nSet-Cookie: enc=utf-8; path=/\r\n",
         gbk_meta + stray_script + line_gbk, gbk_meta + stray_script + line_gbk},
        {"undeclared GBK page naming utf-8 in a script and a cookie",
         plain_header + "Set-Cookie: enc=utf-8; path=/\r\n", stray_script + line_gbk,
         stray_script + line_gbk},
        {"undeclared UTF-8 page", plain_header, "<p>" + line_utf8, "<p>" + line_gbk},
        {"no Content-Type at all, UTF-8 bytes", "", line_utf8, line_gbk},
    };
    for (const Case& c : cases) {
        RawServer server(
            [&](const std::string&) { return Reply{http_response(200, c.headers, c.body)}; });
        EXPECT_EQ(webaccess::http_request_text(server.base_url() + "/chapter.html"), c.text)
            << c.what;
    }
}

// The header that counts is the final answer's, not a redirect's on the way.
TEST_F(PageCharsetRequestTest, CharsetIsTheFinalAnswers) {
    RawServer server([](const std::string& request) {
        if (request.rfind("GET /moved", 0) == 0) {
            return Reply{http_response(
                302, "Location: /page\r\nContent-Type: text/html; charset=utf-8\r\n", "")};
        }
        return Reply{http_response(200, "Content-Type: text/html; charset=gbk\r\n", line_utf8)};
    });
    EXPECT_EQ(webaccess::http_request_text(server.base_url() + "/moved"), line_utf8);
}

}  // namespace
