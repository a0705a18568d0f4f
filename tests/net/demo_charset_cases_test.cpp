// The demo sites' charset cases read through the real request path: each page reads as the
// site meant it, a cut-short character and a stray byte costing that one character only.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "demo/charset_cases.h"
#include "demo/demo_sites.h"
#include "platform/net/runtime.h"
#include "webaccess/http_request.h"

namespace {

namespace featured = demo::featured;

// Gives each test its own demo sites, started in SetUp after the network runtime's global init; an
// ASSERT there ends the test before its body when either step fails.
class DemoCharsetCasesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::net::global_init());
        ASSERT_TRUE(sites_.start());
    }

    // The id must be one the catalogue holds, because the result of find is dereferenced as it is.
    const demo::Book& book(int id) const { return *sites_.catalogue().find(id); }

    // The page as the program reads it, with the case applied or as the site serves it.
    std::string text(const std::string& url, std::optional<demo::CharsetCase> charset_case) {
        // The script shapes every later answer until the next call sets another. The case is
        // captured by value, and with no case the served answer passes through untouched.
        sites_.set_script([charset_case](const demo::HttpRequest&, demo::HttpResponse answer) {
            return charset_case ? demo::apply_charset_case(*charset_case, std::move(answer))
                                : answer;
        });
        webaccess::HttpRequestOptions options;
        options.url = url;
        // The sites serve as the proxy, so the book's own URL goes out on the request and reaches
        // the local port.
        options.proxy = "127.0.0.1:" + std::to_string(sites_.port());
        return webaccess::http_request_text(options);
    }

    demo::DemoSites sites_;
};

// `shorter` is `whole` without one two-byte character.
::testing::AssertionResult one_character_less(const std::string& whole,
                                              const std::string& shorter) {
    // The length check comes first: a whole of 10 bytes needs a shorter of exactly 8.
    if (shorter.size() + 2 != whole.size()) {
        return ::testing::AssertionFailure()
               << shorter.size() << " bytes where " << whole.size() - 2 << " were expected";
    }
    // `at` stops at the first differing byte, or at the end of `shorter` when the dropped
    // character was the last. The tails then match past the gap: whole "abXYcd" and shorter "abcd"
    // give at 2, and whole from 4 ("cd") equals shorter from 2.
    std::size_t at = 0;
    while (at < shorter.size() && shorter[at] == whole[at]) ++at;
    if (whole.compare(at + 2, std::string::npos, shorter, at) != 0) {
        return ::testing::AssertionFailure() << "differs beyond the character at byte " << at;
    }
    return ::testing::AssertionSuccess();
}

// For three UTF-8 books, both a chapter page and the book page, the cut_utf8 case must read as the
// served page less one two-byte character.
TEST_F(DemoCharsetCasesTest, CutCharacterAndStrayByteCostOneCharacter) {
    for (const int id : {featured::a_utf8_header, featured::a_utf8_meta, featured::b_utf8_both}) {
        for (const std::string& url : {book(id).chapter_url(1), book(id).book_url()}) {
            const std::string whole = text(url, std::nullopt);
            ASSERT_FALSE(whole.empty()) << url;
            EXPECT_TRUE(one_character_less(whole, text(url, demo::CharsetCase::cut_utf8))) << url;
        }
    }
}

// Under the misdeclared case and the meta-only case, chapter 2 and the book page of five books,
// from both sites, must read byte for byte as served.
TEST_F(DemoCharsetCasesTest, MisdeclaredAndMetaOnlyPagesReadAsServed) {
    for (const auto charset_case :
         {demo::CharsetCase::gbk_behind_utf8_header, demo::CharsetCase::meta_only}) {
        for (const int id : {featured::a_30, featured::b_30, featured::lantern_10,
                             featured::a_utf8_header, featured::b_utf8_meta}) {
            for (const std::string& url : {book(id).chapter_url(2), book(id).book_url()}) {
                const std::string whole = text(url, std::nullopt);
                ASSERT_FALSE(whole.empty()) << url;
                EXPECT_EQ(text(url, charset_case), whole) << url;
            }
        }
    }
}

}  // namespace
