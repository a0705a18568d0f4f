/*
 * Checks the URL and header helpers against a table: every URL is split into host, main domain,
 * host with port, port and path by fixed textual rules, with no lookup or validation. The host is
 * lower-cased while the path keeps its bytes, and the last tests cover combined host options and
 * header_value's trimming.
 */
#include "webaccess/url_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/gbk_literals.h"

using namespace webaccess;
using std::string;

namespace {

struct UrlCase {
    string url;
    string host;
    string main_domain;
    string host_with_port;
    int port;
    string path;
};

// Main domain is the last two dot-separated labels, even of an IP address; no scheme means port 80
// and https 443; an empty or negative port reads 0 and an overflowing one INT32_MAX; a query with
// no slash stays in the host.
const UrlCase kUrlCases[] = {
    {"http://web.a.test/x/y.html", "web.a.test", "a.test", "web.a.test", 80, "/x/y.html"},
    {"HTTP://WEB.A.TEST/Dir/Page?Q=1", "web.a.test", "a.test", "web.a.test", 80, "/Dir/Page?Q=1"},
    {"web.a.test/x?q=1", "web.a.test", "a.test", "web.a.test", 80, "/x?q=1"},
    {"a.test", "a.test", "a.test", "a.test", 80, "/"},
    {"https://a.test", "a.test", "a.test", "a.test", 443, "/"},
    {"HTTPS://a.test/p", "a.test", "a.test", "a.test", 443, "/p"},
    {"http://a.test:8080/p", "a.test", "a.test", "a.test:8080", 8080, "/p"},
    {"https://a.test:8443", "a.test", "a.test", "a.test:8443", 8443, "/"},
    {"http://192.168.1.20:81/s", "192.168.1.20", "1.20", "192.168.1.20:81", 81, "/s"},
    {"http://localhost/x", "localhost", "localhost", "localhost", 80, "/x"},
    {"http://a.test?q=1", "a.test?q=1", "a.test?q=1", "a.test?q=1", 80, "/"},
    {"http://a.test:/p", "a.test", "a.test", "a.test:", 0, "/p"},
    {"", "", "", "", 80, "/"},
    // A host that also stands in the scheme is looked for after it.
    {"http://t/x", "t", "t", "t", 80, "/x"},
    {"http://http/x", "http", "http", "http", 80, "/x"},
    {"a.test:99999999999999/x", "a.test", "a.test", "a.test:99999999999999", INT32_MAX, "/x"},
    {"http://a.test:-5/", "a.test", "a.test", "a.test:-5", 0, "/"},
};

class UrlParts : public ::testing::TestWithParam<UrlCase> {};

}  // namespace

TEST_P(UrlParts, SplitsByTheFixedTextualRules) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(url_host(c.url), c.host);
    // The second argument asks for the main domain, the third for the host with its port text.
    EXPECT_EQ(url_host(c.url, true), c.main_domain);
    EXPECT_EQ(url_host(c.url, false, true), c.host_with_port);
    EXPECT_EQ(url_port(c.url), c.port);
    EXPECT_EQ(url_path(c.url), c.path);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlParts, ::testing::ValuesIn(kUrlCases));

TEST(UrlHost, BothOptionsKeepThePortOnTheMainDomain) {
    // With both set the port text follows the main domain; without the third it is dropped.
    EXPECT_EQ(url_host("http://web.a.test:8080/p", true, true), "a.test:8080");
    EXPECT_EQ(url_host("http://web.a.test:8080/p", true, false), "a.test");
}

TEST(UrlPath, KeepsTheLetterCaseAndGbkBytesOfThePath) {
    const string path = string("/") + gbk::kZhong + "/A" + gbk::kTrailUpperA + ".html?Q=" + gbk::kWen;
    EXPECT_EQ(url_path("http://Web.A.test" + path), path);
    EXPECT_EQ(url_host("http://Web.A.test" + path), "web.a.test");
}

TEST(HeaderValue, TakesTheTrimmedTextAfterTheFirstColon) {
    EXPECT_EQ(header_value("Location: http://a.test/x"), "http://a.test/x");
    EXPECT_EQ(header_value("X:   v  "), "v");
    // A leading full-width space is trimmed, but a trailing tab is kept.
    EXPECT_EQ(header_value(string("X:") + gbk::kFullSpace + "v\t"), "v\t");
    // No colon, or nothing after it, gives empty text.
    EXPECT_EQ(header_value("no colon"), "");
    EXPECT_EQ(header_value(":"), "");
    EXPECT_EQ(header_value(""), "");
}
