// The request routines as their callers see them: the request as sent, the body as text or
// bytes, and every value written back.
#include "webaccess/http_request.h"

#include <gtest/gtest.h>

#include <thread>

#include "local_http_server.h"
#include "platform/net/runtime.h"
#include "platform/net/transfer_settings.h"
#include "raw_server.h"
#include "test_certificates.h"

namespace {

using namespace webaccess;
using net_test::http_response;
using net_test::RawServer;
using net_test::Reply;

// These are the default headers the call adds after its Referer line, in this order. Tests append
// them to "Referer: " + url to match both the request on the wire and the block written back into
// extra_headers.
const std::string defaults_after_referer =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded";
// Six UTF-8 bytes and their four-byte GBK form. Utf8PagesBecomeGbkText swaps the last six bytes of
// a converting body for these four.
const std::string utf8_zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string gbk_zhongwen = "\xD6\xD0\xCE\xC4";

// Gives a 200 reply with this body; any headers given are whole lines, each ending in CRLF.
Reply page(const std::string& body, const std::string& headers = "") {
    return {http_response(200, headers, body)};
}

HttpRequestOptions for_url(const std::string& url) {
    HttpRequestOptions options;
    options.url = url;
    return options;
}

// TearDown puts the transfer settings back to their defaults, so a test that shortens a limit
// leaves none behind for the next.
class HttpRequestTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::net::global_init()); }
    void TearDown() override { platform::net::set_transfer_settings({}); }
};

TEST_F(HttpRequestTest, UrlAloneSendsTheDefaults) {
    RawServer server([](const std::string&) { return page("the page"); });
    const std::string url = server.base_url() + "/dir/p.html?q=1";
    EXPECT_EQ(http_request_text(url), "the page");

    // requests() holds what the server received, in order of arrival; index 0 is this test's only
    // request.
    const std::string request = server.requests().at(0);
    // rfind(prefix, 0) == 0 checks that the request starts with that line.
    EXPECT_EQ(request.rfind("GET /dir/p.html?q=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: " + std::string(default_user_agent) + "\r\n"),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nReferer: " + url + defaults_after_referer + "\r\n"),
              std::string::npos)
        << request;

    // The options overload writes the header block it sent back into extra_headers, and its
    // Referer is the URL itself.
    HttpRequestOptions options = for_url(url);
    http_request_bytes(options);
    EXPECT_EQ(options.extra_headers, "Referer: " + url + defaults_after_referer);
}

TEST_F(HttpRequestTest, AddressWithoutSchemeIsPlainHttpAndRefersToItselfAsGiven) {
    RawServer server([](const std::string&) { return page("plain"); });
    const std::string url = "127.0.0.1:" + std::to_string(server.port()) + "/x?q=1";
    EXPECT_EQ(http_request_text(url), "plain");
    const std::string request = server.requests().at(0);
    EXPECT_EQ(request.rfind("GET /x?q=1 HTTP/1.1\r\n", 0), 0u) << request;
    // The Referer repeats the address as given, without an added scheme.
    EXPECT_NE(request.find("\r\nReferer: " + url + "\r\n"), std::string::npos) << request;
}

TEST_F(HttpRequestTest, HttpsAddressInAnyCaseGoesOverVerifiedTls) {
    const auto& certificates = net_test::test_certificates();
    const auto tls_server = net_test::start_tls_secret_server();
    ASSERT_TRUE(tls_server) << "openssl could not make the test certificates";
    net_test::LocalHttpServer& server = *tls_server;
    // This lets verification accept the test CA; the two https calls depend on it.
    platform::net::set_extra_ca_file(certificates.ca_file);
    const std::string tail = "://127.0.0.1:" + std::to_string(server.port()) + "/tls";
    EXPECT_EQ(http_request_text("https" + tail), "secret");
    EXPECT_EQ(http_request_text("HTTPS" + tail), "secret");
    // Plain HTTP aimed at a TLS port yields no page, so the result is empty.
    EXPECT_EQ(http_request_text("http" + tail), "");  // plain HTTP to a TLS server
}

// A 404 body still comes back as the content; only raw_headers shows the status.
TEST_F(HttpRequestTest, ErrorPageIsReturnedAsContent) {
    RawServer server(
        [](const std::string&) { return Reply{http_response(404, "", "<h1>not here</h1>")}; });
    HttpRequestOptions options = for_url(server.base_url() + "/missing");
    EXPECT_EQ(http_request_text(options), "<h1>not here</h1>");
    EXPECT_EQ(options.raw_headers.rfind("HTTP/1.1 404", 0), 0u);
}

// Without a declaration the bytes decide: where a "utf-8" stands in the body no longer matters.
TEST_F(HttpRequestTest, Utf8PagesBecomeGbkText) {
    struct Case {
        const char* what;
        std::string body;
        std::string headers;
        bool converted;
    };
    // The two bodies differ only by one leading x, which puts the mark on either side of byte 500;
    // both must convert alike.
    const std::string at_499 = std::string(498, 'x') + "utf-8 " + utf8_zhongwen;
    const std::string at_500 = std::string(499, 'x') + "utf-8 " + utf8_zhongwen;
    // This has the same layout with GBK bytes, so the mark alone must not make the page UTF-8.
    const std::string gbk_at_499 = std::string(498, 'x') + "utf-8 " + gbk_zhongwen;
    const Case cases[] = {
        {"mark at byte 499", at_499, "", true},
        {"mark at byte 500", at_500, "", true},
        {"GBK bytes, mark at byte 499", gbk_at_499, "", false},
        {"mark at byte 500, header names the charset", at_500,
         "Content-Type: text/html; charset=UTF-8\r\n", true},
        {"declared in capitals only", "<meta charset=UTF-8>" + utf8_zhongwen, "", true},
        {"declared in capitals, ASCII only", std::string("<meta charset=\"UTF-8\">abc"), "", false},
        {"declared beyond the first 1024 bytes",
         std::string(1030, 'x') + "<meta charset=UTF-8>" + utf8_zhongwen, "", true},
        {"no mark at all", utf8_zhongwen, "", true},
        {"GBK declared, UTF-8 bytes", utf8_zhongwen, "Content-Type: text/html; charset=gbk\r\n",
         false},
    };
    // A fresh server serves each case. Capturing `c` by reference holds because the server lives
    // only within this iteration.
    for (const Case& c : cases) {
        RawServer server([&](const std::string&) { return page(c.body, c.headers); });
        const std::string url = server.base_url() + "/";
        std::string expected = c.body;
        // Every converting case ends with utf8_zhongwen, so its last six bytes become the four GBK
        // bytes: a 510-byte body is expected as 508.
        if (c.converted) expected.replace(expected.size() - 6, 6, gbk_zhongwen);
        EXPECT_EQ(http_request_text(url), expected) << c.what;
        // The bytes overload returns the body unchanged in every case.
        EXPECT_EQ(http_request_bytes(url), c.body) << c.what;
    }
}

// A GBK page is never read as UTF-8 because "utf-8" stands near its start or in a header, and a
// UTF-8 page declared in capitals is read as one.
TEST_F(HttpRequestTest, CharsetFollowsTheBytes) {
    // 第1章 暗流之渡口
    const std::string gbk_title =
        "\xB5\xDA"
        "1\xD5\xC2 \xB0\xB5\xC1\xF7\xD6\xAE\xB6\xC9\xBF\xDA";
    // This is the same title in UTF-8; cases expecting conversion show gbk_title where the body
    // held this.
    const std::string utf8_title =
        "\xE7\xAC\xAC"
        "1\xE7\xAB\xA0 \xE6\x9A\x97\xE6\xB5\x81\xE4\xB9\x8B\xE6\xB8\xA1"
        "\xE5\x8F\xA3";
    // This head declares gbk first and later names utf-8 in a script tag's charset attribute.
    const std::string gbk_head =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=gbk\">\r\n<script type=\"text/javascript\" "
        "charset=\"utf-8\" src=\"http://stats.test/count.js\"></script>\r\n";
    const std::string utf8_head =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n";
    struct Case {
        const char* what;
        std::string body;
        std::string headers;
        std::string text;
    };
    const Case cases[] = {
        {"GBK page loading a UTF-8 script", gbk_head + "<title>" + gbk_title + "</title>",
         "Content-Type: text/html; charset=gbk\r\n", gbk_head + "<title>" + gbk_title + "</title>"},
        {"GBK page with a cookie naming utf-8", "<title>" + gbk_title + "</title>",
         "Content-Type: text/html; charset=gbk\r\nSet-Cookie: enc=utf-8; path=/\r\n",
         "<title>" + gbk_title + "</title>"},
        {"GBK page whose header claims UTF-8", gbk_title,
         "Content-Type: text/html; charset=utf-8\r\n", gbk_title},
        {"UTF-8 page declared in capitals", utf8_head + "<title>" + utf8_title + "</title>", "",
         utf8_head + "<title>" + gbk_title + "</title>"},
        {"UTF-8 page declared in a capital Content-Type meta",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=UTF-8\">" + utf8_title, "",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=UTF-8\">" + gbk_title},
        {"UTF-8 page named by a capital header only", utf8_title,
         "Content-Type: text/html; charset=UTF-8\r\n", gbk_title},
    };
    for (const Case& c : cases) {
        RawServer server([&](const std::string&) { return page(c.body, c.headers); });
        EXPECT_EQ(http_request_text(server.base_url() + "/"), c.text) << c.what;
    }
}

// Header names match in any case, the first of duplicate headers wins, and the value is trimmed:
// "retry-after:  7 " gives "7" ahead of the later "9". A missing header gives an empty string.
TEST(ResponseHeaders, StatusAndHeaderOfTheRawBlock) {
    const std::string block =
        "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\nretry-after:  7 \r\n"
        "Retry-After: 9\r\n\r\n";
    EXPECT_EQ(response_status(block), 429);
    EXPECT_EQ(response_header(block, "Retry-After"), "7");
    EXPECT_EQ(response_header(block, "content-type"), "text/html");
    EXPECT_EQ(response_header(block, "Location"), "");
    EXPECT_EQ(response_status("HTTP/1.0 200 OK\r\n\r\n"), 200);
    EXPECT_EQ(response_status("HTTP/2 503\r\n\r\n"), 503);
    // Each of these yields status 0: the 5000-space placeholder a failed fetch leaves, an empty
    // block, a status line without a code, and a code holding a non-digit.
    for (const std::string& no_answer :
         {std::string(5000, ' '), std::string(), std::string("HTTP/1.1"),
          std::string("HTTP/1.1 2x0 OK\r\n")}) {
        EXPECT_EQ(response_status(no_answer), 0) << no_answer;
    }
}

// The status after redirects is the final answer's.
TEST_F(HttpRequestTest, StatusIsTheFinalAnswers) {
    // The 302 sends the client to /gone, whose 404 is the final answer and the status expected.
    RawServer server([](const std::string& request) {
        if (request.rfind("GET /moved", 0) == 0) {
            return Reply{http_response(302, "Location: /gone\r\n", "")};
        }
        return Reply{http_response(404, "", "not here")};
    });
    HttpRequestOptions options = for_url(server.base_url() + "/moved");
    EXPECT_EQ(http_request_text(options), "not here");
    EXPECT_EQ(response_status(options.raw_headers), 404);
}

TEST_F(HttpRequestTest, ZeroByteEndsTextButNotBytes) {
    // The seven-byte body has a zero byte at index 3; text stops there, while the bytes keep all
    // seven.
    const std::string body("abc\0def", 7);
    RawServer server([&](const std::string&) { return page(body); });
    EXPECT_EQ(http_request_text(server.base_url() + "/"), "abc");
    EXPECT_EQ(http_request_bytes(server.base_url() + "/"), body);
}

// A caller's own body limit: a larger page is a failed fetch, as text and as bytes; without
// the option the transport's limit applies.
TEST_F(HttpRequestTest, MaxBodyOptionRefusesLargerPages) {
    struct Case {
        std::optional<std::size_t> max_body;
        std::size_t size;
        bool delivered;
    };
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and 1001 do not. With no limit set,
    // 1001 bytes pass.
    const Case cases[] = {
        {1000, 1000, true},
        {1000, 1001, false},
        {std::nullopt, 1001, true},
    };
    for (const Case& c : cases) {
        const std::string body(c.size, 'p');
        RawServer server([&](const std::string&) { return page(body); });
        HttpRequestOptions text_options = for_url(server.base_url() + "/");
        text_options.max_body = c.max_body;
        // The copy is taken before either call, because each call writes back into its options.
        HttpRequestOptions bytes_options = text_options;
        EXPECT_EQ(http_request_text(text_options), c.delivered ? body : "") << c.size;
        EXPECT_EQ(http_request_bytes(bytes_options), c.delivered ? body : "") << c.size;
    }
}

TEST_F(HttpRequestTest, UnreachableHostGivesEmptyResultsAndPlaceholders) {
    // Nothing listens on closed_port(), so the connection fails.
    const std::string url = "http://127.0.0.1:" + std::to_string(net_test::closed_port()) + "/";
    EXPECT_EQ(http_request_text(url), "");
    EXPECT_EQ(http_request_bytes(url), "");

    HttpRequestOptions options = for_url(url);
    options.cookies = "a=1";
    options.received_cookies = "stale";
    options.method = 1;
    options.post_text = "p=1";
    EXPECT_EQ(http_request_text(options), "");
    // After a failed connection, raw_headers and redirect_target hold 5000 spaces and
    // received_cookies is cleared. The given cookies stay, post_text is copied into post_bytes,
    // and extra_headers holds the block with the Cookie line last.
    EXPECT_EQ(options.raw_headers, std::string(5000, ' '));
    EXPECT_EQ(options.redirect_target, std::string(5000, ' '));
    EXPECT_EQ(options.received_cookies, "");
    EXPECT_EQ(*options.cookies, "a=1");
    EXPECT_EQ(options.post_bytes, "p=1");
    EXPECT_EQ(options.extra_headers,
              "Referer: " + url + defaults_after_referer + "\r\nCookie: a=1");
}

// A URL with no host fails before any write-back: extra_headers stays empty and raw_headers keeps
// its earlier value.
TEST_F(HttpRequestTest, AddressWithoutHostFailsBeforeAnythingIsWrittenBack) {
    HttpRequestOptions options = for_url("http:///path");
    options.raw_headers = "before";
    options.cookies = "a=1";
    EXPECT_EQ(http_request_text(options), "");
    EXPECT_EQ(options.extra_headers, "");
    EXPECT_EQ(options.raw_headers, "before");
    EXPECT_EQ(options.redirect_target, "");
    EXPECT_EQ(*options.cookies, "a=1");
}

// Each Set-Cookie contributes its value up to the first ';' and the values are joined with "; ".
// The bare "c" line adds an empty entry, and cookies stays unset when none were given.
TEST_F(HttpRequestTest, SetCookieLinesMakeTheReceivedList) {
    RawServer server([](const std::string&) {
        return page("", "Set-Cookie: a=1; path=/\r\nSet-Cookie: c\r\nSet-Cookie: b=2; path=/\r\n");
    });
    HttpRequestOptions options = for_url(server.base_url() + "/");
    http_request_text(options);
    EXPECT_EQ(options.received_cookies, "a=1; ; b=2");
    EXPECT_FALSE(options.cookies);
}

TEST_F(HttpRequestTest, GivenCookiesAreSentAndMergedInsteadOfTheStore) {
    RawServer server([](const std::string&) {
        return page("", "Set-Cookie: b=3; path=/\r\nSet-Cookie: c=4; path=/\r\n");
    });
    // Fills the shared store for this host; the request with its own list must not send it.
    http_request_text(server.base_url() + "/");
    HttpRequestOptions options = for_url(server.base_url() + "/");
    options.cookies = "a=1; b=2";
    http_request_text(options);
    // The given list comes back merged: the received cookies first, then the given ones they don't
    // replace, so b=3 supersedes b=2.
    EXPECT_EQ(*options.cookies, "b=3; c=4; a=1");
    EXPECT_EQ(options.received_cookies, "b=3;c=4");
    // The second request carries exactly the given list and none of the stored c=4.
    const std::string request = server.requests().at(1);
    EXPECT_NE(request.find("\r\nCookie: a=1; b=2\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("c=4"), std::string::npos) << request;

    http_request_text(server.base_url() + "/");  // the store is still there for the others
    const std::string later = server.requests().at(2);
    EXPECT_NE(later.find("c=4"), std::string::npos) << later;
}

// The cookie store outlives threads. Joining the first thread before starting the second fixes the
// order, so the /set cookie exists when /echo is asked for.
TEST_F(HttpRequestTest, StoredCookieGoesWithTheNextRequestFromAnotherThread) {
    net_test::LocalHttpServer server;
    server.routes().Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=42; path=/");
    });
    server.routes().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.start();
    // localhost: apart from the cookies other tests leave for 127.0.0.1.
    const std::string base = "http://localhost:" + std::to_string(server.port());
    std::thread([&] { http_request_text(base + "/set"); }).join();
    std::string echoed;
    std::thread([&] { echoed = http_request_text(base + "/echo"); }).join();
    EXPECT_EQ(echoed, "session=42");
}

TEST_F(HttpRequestTest, RedirectTarget) {
    RawServer server([](const std::string& request) {
        if (request.rfind("GET /start", 0) == 0) {
            return Reply{http_response(302, "Location: /next\r\n", "moved")};
        }
        return page("arrived");
    });
    HttpRequestOptions followed = for_url(server.base_url() + "/start");
    EXPECT_EQ(http_request_text(followed), "arrived");
    // After the redirect is followed, redirect_target equals raw_headers, which hold the final 200
    // answer.
    EXPECT_EQ(followed.redirect_target, followed.raw_headers);
    EXPECT_EQ(followed.raw_headers.rfind("HTTP/1.1 200", 0), 0u);

    HttpRequestOptions kept = for_url(server.base_url() + "/start");
    // With no_redirect the call returns the 302's own body, and redirect_target gets its Location
    // value.
    kept.no_redirect = true;
    EXPECT_EQ(http_request_text(kept), "moved");
    EXPECT_EQ(kept.redirect_target, "/next");

    HttpRequestOptions preset = for_url(server.base_url() + "/other");
    preset.redirect_target = "earlier";
    http_request_text(preset);
    EXPECT_EQ(preset.redirect_target, "earlier");  // not cleared by the call
}

// Method 1 sends POST and 2 sends GET. Both carry post_text as a 3-byte body with Content-Length,
// and both copy it into post_bytes.
TEST_F(HttpRequestTest, PostBodyComesFromPostText) {
    RawServer server([](const std::string&) { return page("posted"); });
    struct Case {
        int method;
        const char* request_line;
    };
    const Case cases[] = {{1, "POST / HTTP/1.1\r\n"}, {2, "GET / HTTP/1.1\r\n"}};
    // Index i matches the server's request order, because one server takes both requests in turn.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        HttpRequestOptions options = for_url(server.base_url() + "/");
        options.method = cases[i].method;
        options.post_text = "a=1";
        EXPECT_EQ(http_request_text(options), "posted");
        EXPECT_EQ(options.post_bytes, "a=1");
        const std::string request = server.requests().at(i);
        EXPECT_EQ(request.rfind(cases[i].request_line, 0), 0u) << request;
        EXPECT_NE(request.find("\r\nContent-Length: 3\r\n"), std::string::npos) << request;
        // The last seven bytes are the blank line that ends the headers, followed by the body.
        EXPECT_EQ(request.substr(request.size() - 7), "\r\n\r\na=1");
    }
}

// A caller's User-Agent, in any case, replaces the default, while a caller's Referer sits beside
// the default one. The block written back is the caller's lines followed by the defaults.
TEST_F(HttpRequestTest, ExtraHeaderLines) {
    RawServer server([](const std::string&) { return page(""); });
    const std::string url = server.base_url() + "/";
    struct Case {
        std::string extra;
        std::string agent_line;  // as it must appear on the wire
        std::string block;       // written back
    };
    const Case cases[] = {
        {"referer: x", "User-Agent: " + std::string(default_user_agent),
         "referer: x\r\nReferer: " + url + defaults_after_referer},
        {"user-agent: Test/1", "user-agent: Test/1",
         "user-agent: Test/1\r\nReferer: " + url + defaults_after_referer},
        {"X-A: 1\r\nUser-Agent: Last/2", "User-Agent: Last/2",
         "X-A: 1\r\nUser-Agent: Last/2\r\nReferer: " + url + defaults_after_referer},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        HttpRequestOptions options = for_url(url);
        options.extra_headers = cases[i].extra;
        http_request_text(options);
        EXPECT_EQ(options.extra_headers, cases[i].block);
        const std::string request = server.requests().at(i);
        EXPECT_NE(request.find("\r\n" + cases[i].agent_line + "\r\n"), std::string::npos)
            << request;
        // First and last occurrence coincide, so exactly one User-Agent line went out.
        EXPECT_EQ(request.find("User-Agent:"), request.rfind("User-Agent:")) << request;
    }
}

// Even past a header block over 6000 bytes, the cookie, the Location and the header's charset are
// all read, and the UTF-8 body comes back as GBK.
TEST_F(HttpRequestTest, LongResponseHeadersStillDeliverCookiesLocationAndCharset) {
    const std::string padding = "X-Padding: " + std::string(6000, 'p') + "\r\n";
    RawServer server([&](const std::string&) {
        return Reply{http_response(302,
                                   padding + "Set-Cookie: long=1; path=/\r\nLocation: /far\r\n"
                                             "Content-Type: text/html; charset=utf-8\r\n",
                                   utf8_zhongwen)};
    });
    HttpRequestOptions options = for_url(server.base_url() + "/");
    options.no_redirect = true;
    EXPECT_EQ(http_request_text(options), gbk_zhongwen);
    EXPECT_GT(options.raw_headers.size(), 6000u);
    EXPECT_EQ(options.received_cookies, "long=1");
    EXPECT_EQ(options.redirect_target, "/far");
}

TEST_F(HttpRequestTest, ProxyOptionSendsPlainRequestsToTheProxy) {
    net_test::LocalHttpServer proxy;
    std::string target;
    proxy.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content("from the proxy", "text/plain");
    });
    proxy.start();
    // The host in this URL is reached only through the proxy, which gets the absolute URL as its
    // request target.
    HttpRequestOptions options = for_url("http://novels.test/book/1.html");
    options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(http_request_text(options), "from the proxy");
    EXPECT_EQ(target, "http://novels.test/book/1.html");
}

// A chapter page dripped for longer than the whole-transfer limit is a failed fetch: empty text,
// as the callers' retry rules expect.
TEST_F(HttpRequestTest, DrippedPageBeyondTheWholeTransferLimitIsEmpty) {
    // With a one-second whole-transfer limit, the body goes out piece by piece every 25 ms and
    // runs past that limit; TearDown restores the settings.
    platform::net::TransferSettings settings;
    settings.whole_transfer_limit = std::chrono::milliseconds(1000);
    platform::net::set_transfer_settings(settings);
    const std::string body(400, 'p');
    // Content-Length announces the full 400 bytes, so only the time limit can end the fetch early.
    Reply drip{"HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\n"};
    drip.drip = body;
    drip.drip_every = std::chrono::milliseconds(25);
    RawServer server([&](const std::string&) { return drip; });
    EXPECT_EQ(http_request_text(server.base_url() + "/chapter.html"), "");
}

}  // namespace
