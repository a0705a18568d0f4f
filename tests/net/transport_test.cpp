// The HTTP transport on its own: what goes over the wire, the shared cookie store, redirects,
// proxies, limits, stop requests, TLS and connection reuse.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "local_http_server.h"
#include "platform/net/proxy_list.h"
#include "platform/net/request_flags.h"
#include "platform/net/runtime.h"
#include "platform/net/session.h"
#include "platform/net/transfer_settings.h"
#include "platform/threads/workers.h"
#include "raw_server.h"
#include "test_certificates.h"

namespace {

using namespace platform::net;
using net_test::http_response;
using net_test::RawServer;
using net_test::Reply;

// The flags every Call uses unless a test passes its own. Tests OR extra flags into it, and the
// TLS test builds its own set without ignore_redirect_to_https.
constexpr std::uint32_t plain_flags =
    request_flags::reload | request_flags::need_file | request_flags::ignore_redirect_to_https;

// What one fetch saw. When open_request returns nothing, opened stays false and every other field
// keeps its default. sent is send's result, body gathers every chunk read, and headers is empty
// when raw_headers gives none, which the tests expect after a failure.
struct Outcome {
    bool opened = false;
    bool sent = false;
    std::string body = "";
    std::optional<std::string> headers;
    std::string error;
};

// One request's address and contents. Tests name only the fields that differ, so host defaults to
// the loopback address; port 0 is always replaced with a server's port.
struct Call {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string path = "/";
    std::string block = "";
    std::string verb = "GET";
    std::string body = "";
    std::uint32_t flags = plain_flags;
};

// Opens the request on the given session, sends the header block and body, then reads 1 KiB pieces
// until read returns 0. Headers and error text are taken only after the body has been read.
Outcome fetch(const Session& session, const Call& call) {
    Outcome out;
    auto request = session.open_request(call.host, call.port, call.verb, call.path, call.flags);
    if (!request) return out;
    out.opened = true;
    // Reading goes on whatever send returned, so a failed request shows both as sent false and as
    // whatever read still yields; the tests check both.
    out.sent = request->send(call.block, call.body);
    char buffer[1024];
    while (std::size_t n = request->read(buffer, sizeof buffer)) out.body.append(buffer, n);
    out.headers = request->raw_headers();
    out.error = request->error();
    return out;
}

// Each call makes a new Session with agent "Agent/1". The cookie and connection-reuse tests rely
// on state that outlives such a session.
Outcome fetch(const Call& call) {
    return fetch(Session("Agent/1"), call);
}

// A 200 reply with the given body. Each line in headers must already end in CRLF, as every caller
// passes it.
Reply answer(const std::string& body, const std::string& headers = "") {
    return {http_response(200, headers, body)};
}

// SetUp stops the test at once if global_init fails. TearDown restores the default transfer
// settings, because tests change the process-wide limits with set_transfer_settings and later
// tests must not inherit them.
class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(global_init()); }
    void TearDown() override { set_transfer_settings(TransferSettings{}); }
};

// The raw bytes the server got are checked. The space in the path becomes %20, the session's agent
// gets its own line, and the block appears verbatim between CRLFs. The transport adds no second
// Accept line, no Expect and no Cookie.
TEST_F(TransportTest, SendsRequestLineAgentAndHeaderBlockInOrder) {
    RawServer server([](const std::string&) { return answer("hi"); });
    const std::string block =
        "Referer: http://x.test/p\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
        "Content-Type: application/x-www-form-urlencoded";
    const Outcome out = fetch({.port = server.port(), .path = "/p a?q=1", .block = block});
    ASSERT_TRUE(out.sent) << out.error;
    EXPECT_EQ(out.body, "hi");
    const std::string request = server.requests().at(0);
    EXPECT_EQ(request.rfind("GET /p%20a?q=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: Agent/1\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\n" + block + "\r\n"), std::string::npos) << request;
    // find and rfind agree only when "Accept:" occurs at most once; "Accept-Language:" does not
    // contain it.
    EXPECT_EQ(request.find("Accept:"), request.rfind("Accept:")) << "one Accept line only";
    EXPECT_EQ(request.find("Expect:"), std::string::npos);
    EXPECT_EQ(request.find("Cookie:"), std::string::npos);
}

// A user-agent line in the block, written here in lower case, replaces the session's agent instead
// of adding a second one.
TEST_F(TransportTest, AgentLineInBlockIsTheOnlyAgent) {
    RawServer server([](const std::string&) { return answer(""); });
    fetch({.port = server.port(), .block = "user-agent: Test/1\r\nAccept: */*"});
    const std::string request = server.requests().at(0);
    EXPECT_NE(request.find("\r\nuser-agent: Test/1\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("Agent/1"), std::string::npos) << request;
}

// POST always sends a Content-Length, 0 for an empty body. GET sends one only when the body is not
// empty. In every case the bytes after the blank line equal the body exactly.
TEST_F(TransportTest, BodiesByVerb) {
    struct Case {
        std::string verb, body, request_line, length_line;
    };
    const Case cases[] = {
        {"POST", "a=1", "POST / HTTP/1.1", "Content-Length: 3"},
        {"POST", "", "POST / HTTP/1.1", "Content-Length: 0"},
        {"GET", "b=22", "GET / HTTP/1.1", "Content-Length: 4"},
        {"GET", "", "GET / HTTP/1.1", ""},
    };
    for (const Case& c : cases) {
        // A new server for each case, so requests().at(0) is this case's request.
        RawServer server([](const std::string&) { return answer("ok"); });
        const Outcome out = fetch({.port = server.port(), .verb = c.verb, .body = c.body});
        ASSERT_TRUE(out.sent) << out.error;
        const std::string request = server.requests().at(0);
        EXPECT_EQ(request.rfind(c.request_line + "\r\n", 0), 0u) << request;
        if (c.length_line.empty()) {
            EXPECT_EQ(request.find("Content-Length"), std::string::npos) << request;
        } else {
            EXPECT_NE(request.find("\r\n" + c.length_line + "\r\n"), std::string::npos) << request;
        }
        // The + 4 skips the blank line that ends the header.
        EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), c.body);
    }
}

TEST_F(TransportTest, RedirectsFollowedAndOnlyTheFinalHeadersKept) {
    // GET /start gets a 302 to /end carrying X-First; anything else gets 200 with X-Last.
    RawServer server([](const std::string& request) {
        if (request.rfind("GET /start", 0) == 0) {
            return Reply{http_response(302, "Location: /end\r\nX-First: 1\r\n", "moved")};
        }
        return answer("done", "X-Last: 1\r\n");
    });
    // When the redirect is followed, only the final 200's headers are kept, ending in the blank
    // line, and the 302's X-First is gone.
    const Outcome followed = fetch({.port = server.port(), .path = "/start"});
    ASSERT_TRUE(followed.sent) << followed.error;
    EXPECT_EQ(followed.body, "done");
    ASSERT_TRUE(followed.headers);
    EXPECT_EQ(followed.headers->rfind("HTTP/1.1 200", 0), 0u) << *followed.headers;
    EXPECT_NE(followed.headers->find("\r\nX-Last: 1\r\n"), std::string::npos);
    EXPECT_EQ(followed.headers->find("X-First"), std::string::npos);
    EXPECT_EQ(followed.headers->substr(followed.headers->size() - 4), "\r\n\r\n");

    // With no_auto_redirect the 302 itself comes back, with its Location and its "moved" body.
    const Outcome kept = fetch({.port = server.port(),
                                .path = "/start",
                                .flags = plain_flags | request_flags::no_auto_redirect});
    ASSERT_TRUE(kept.sent) << kept.error;
    EXPECT_EQ(kept.body, "moved");
    EXPECT_EQ(kept.headers->rfind("HTTP/1.1 302", 0), 0u);
    EXPECT_NE(kept.headers->find("\r\nLocation: /end\r\n"), std::string::npos);
}

// The server redirects every request to /again. Eleven requests reach it: the original and ten
// followed redirects. After that send reports failure.
TEST_F(TransportTest, TooManyRedirectsFail) {
    RawServer server(
        [](const std::string&) { return Reply{http_response(302, "Location: /again\r\n", "")}; });
    const Outcome out = fetch({.port = server.port()});
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(server.requests().size(), 11u);  // the first request and ten redirects
}

// Each fetch makes a new Session, and one fetch runs on another thread, yet the cookie set by /set
// is sent to /echo. Requests with no_cookies neither send stored cookies nor store the private=1
// cookie, so the last echo still shows only token=abc.
TEST_F(TransportTest, CookieFromOneResponseGoesWithLaterRequestsOfAnyThread) {
    net_test::LocalHttpServer server;
    server.routes().Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "token=abc; path=/");
        res.set_content("set", "text/plain");
    });
    server.routes().Get("/set-private", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "private=1; path=/");
        res.set_content("set", "text/plain");
    });
    server.routes().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        // Answers with the Cookie header it got, which is empty when none was sent.
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.start();
    const std::uint32_t no_cookies = plain_flags | request_flags::no_cookies;
    // "localhost" keeps these cookies apart from the other tests' 127.0.0.1 servers.
    const Call set{.host = "localhost", .port = server.port(), .path = "/set"};
    const Call echo{.host = "localhost", .port = server.port(), .path = "/echo"};

    ASSERT_TRUE(fetch(set).sent);
    Outcome from_other_thread;
    // The thread is joined before the check, so its assignment has finished.
    std::thread([&] { from_other_thread = fetch(echo); }).join();
    EXPECT_EQ(from_other_thread.body, "token=abc");

    // A request that keeps its own cookies neither reads the store nor adds to it.
    EXPECT_EQ(
        fetch({.host = "localhost", .port = server.port(), .path = "/echo", .flags = no_cookies})
            .body,
        "");
    ASSERT_TRUE(fetch({.host = "localhost",
                       .port = server.port(),
                       .path = "/set-private",
                       .flags = no_cookies})
                    .sent);
    EXPECT_EQ(fetch(echo).body, "token=abc");
}

// With a list entry for http, a request for site.test:80 reaches the local proxy in absolute form,
// without the default port, and with Host set to site.test.
TEST_F(TransportTest, ProxyListRoutesPlainRequestsThroughTheProxy) {
    net_test::LocalHttpServer proxy;
    std::string target, host;
    proxy.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        host = req.get_header_value("Host");
        res.set_content("via proxy", "text/plain");
    });
    proxy.start();
    const Session session("Agent/1", "http=127.0.0.1:" + std::to_string(proxy.port()));
    const Outcome out = fetch(session, {.host = "site.test", .port = 80, .path = "/page?x=1"});
    ASSERT_TRUE(out.sent) << out.error;
    EXPECT_EQ(out.body, "via proxy");
    EXPECT_EQ(target, "http://site.test/page?x=1");
    EXPECT_EQ(host, "site.test");
}

TEST_F(TransportTest, ProxyEnvironmentAppliesOnlyWithoutAList) {
    net_test::LocalHttpServer proxy;
    proxy.routes().Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("via env proxy", "text/plain");
    });
    proxy.start();
    // http_proxy points at the local proxy, and both no_proxy spellings are cleared so site.test
    // is not excluded. The variable is unset again at the end so later tests go direct.
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("http_proxy", address.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    const Call call{.host = "site.test", .port = 80, .path = "/"};
    // A session without a list uses the environment proxy.
    EXPECT_EQ(fetch(Session("Agent/1"), call).body, "via env proxy");
    // A list without an http entry sends plain requests direct: site.test does not resolve.
    EXPECT_FALSE(fetch(Session("Agent/1", "https=127.0.0.1:1"), call).sent);
    ::unsetenv("http_proxy");
}

// A "scheme=address" entry serves only its scheme. A bare address serves any scheme that has no
// entry of its own, and an own entry wins over it ("p:1 http=q:2" gives q:2 for http). Scheme
// names match in any case, entries may be split by spaces or semicolons, and an empty value or
// empty list gives "".
TEST_F(TransportTest, ProxyForScheme) {
    struct Case {
        const char* list;
        const char* scheme;
        const char* proxy;
    };
    const Case cases[] = {
        {"http=p:8080", "http", "p:8080"},
        {"http=p:8080", "https", ""},
        {"p:1", "https", "p:1"},
        {"p:1 http=q:2", "http", "q:2"},
        {"HTTPS=s:3;http=q:2", "https", "s:3"},
        {"http=", "http", ""},
        {"", "http", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proxy_for_scheme(c.list, c.scheme), c.proxy) << c.list << " " << c.scheme;
    }
}

// With a 1 s stall limit, a server that never answers and one that stops after a single byte both
// fail. The request still opened, and no body or headers are handed over, not even the byte that
// arrived, but the error text is set.
TEST_F(TransportTest, StalledAnswersFailWithinTheStallLimit) {
    TransferSettings settings;
    settings.stall_limit = std::chrono::seconds(1);
    set_transfer_settings(settings);
    const Reply stalls[] = {
        {"", true},                                                 // never answers
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nx", true},  // one byte, then nothing
    };
    for (const Reply& stall : stalls) {
        RawServer server([&](const std::string&) { return stall; });
        const Outcome out = fetch({.port = server.port()});
        EXPECT_TRUE(out.opened);
        EXPECT_FALSE(out.sent);
        EXPECT_EQ(out.body, "");
        EXPECT_FALSE(out.headers);
        EXPECT_FALSE(out.error.empty());
    }
}

// After a burst, a speed averaged over the last seconds stays above a byte a second for a while;
// the stall limit counts from the last byte all the same, so its own check ends the transfer.
TEST_F(TransportTest, StallAfterABurstCountsFromTheLastByte) {
    TransferSettings settings;
    settings.stall_limit = std::chrono::seconds(1);
    set_transfer_settings(settings);
    RawServer server([](const std::string&) {
        // The header promises 100000 bytes but only 20000 arrive, then the connection is held
        // silent.
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(20000, 'b'),
                     true};
    });
    const Outcome out = fetch({.port = server.port()});
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.body, "");
    EXPECT_EQ(out.error.rfind("stalled", 0), 0u) << out.error;
}

// A server may drip its answer fast enough for both stall checks; the whole-transfer limit ends
// such a request as a failure, while an answer that completes within it comes through.
TEST_F(TransportTest, DrippedAnswerFailsAtTheWholeTransferLimit) {
    struct Case {
        std::chrono::milliseconds whole_limit;
        std::size_t dripped;
        bool ok;
    };
    // The drip sends a byte every 25 ms: 400 × 25 ms is 10 s against a 1 s limit, and 10 × 25 ms
    // is 0.25 s against a 20 s limit.
    const Case cases[] = {
        {std::chrono::milliseconds(1000), 400, false},  // about 10 s of drip
        {std::chrono::milliseconds(20'000), 10, true},  // a quarter of a second
    };
    for (const Case& c : cases) {
        TransferSettings settings;
        settings.whole_transfer_limit = c.whole_limit;
        set_transfer_settings(settings);
        const std::string body(c.dripped, 'd');
        // The exact Content-Length and Connection: close let the short answer finish cleanly once
        // its last byte arrives.
        Reply drip{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n"};
        drip.drip = body;
        drip.drip_every = std::chrono::milliseconds(25);
        RawServer server([&](const std::string&) { return drip; });
        const Outcome out = fetch({.port = server.port()});
        EXPECT_EQ(out.sent, c.ok) << out.error;
        EXPECT_EQ(out.body, c.ok ? body : "");
        EXPECT_EQ(out.headers.has_value(), c.ok);
        EXPECT_EQ(out.error.empty(), c.ok) << out.error;
    }
}

// Wraps the body in one chunk whose size line is its length in hex (1000 gives "3e8"), then the
// closing zero chunk. No Content-Length is sent, so the caps are tested without the length
// announced up front.
std::string chunked(const std::string& body) {
    std::ostringstream hex;
    hex << std::hex << body.size();
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
           hex.str() + "\r\n" + body + "\r\n0\r\n\r\n";
}

// Exactly max_body_bytes passes and one byte more fails, both with an announced length and
// chunked. A failed request hands over no body.
TEST_F(TransportTest, BodyLargerThanTheCapFails) {
    TransferSettings settings;
    settings.max_body_bytes = 1000;
    set_transfer_settings(settings);
    struct Case {
        std::string response;
        bool ok;
    };
    const std::string fits(1000, 'x'), over(1001, 'x');
    const Case cases[] = {
        {http_response(200, "", fits), true},
        {http_response(200, "", over), false},
        {chunked(fits), true},
        {chunked(over), false},
    };
    for (const Case& c : cases) {
        RawServer server([&](const std::string&) { return Reply{c.response}; });
        const Outcome out = fetch({.port = server.port()});
        EXPECT_EQ(out.sent, c.ok) << out.error;
        EXPECT_EQ(out.body.size(), c.ok ? 1000u : 0u);
    }
}

// A request may set its own, lower limit; the smaller of the two decides, whether the answer
// announces its length or not.
TEST_F(TransportTest, RequestsOwnBodyLimit) {
    struct Case {
        std::size_t transport;
        std::size_t request;
        std::size_t size;
        bool ok;
    };
    // The smaller of the two limits decides: 64 << 20 is 67108864 bytes against a request limit of
    // 1000, so 1000 decides. A transport limit of 1000 against a request limit of 5000 decides at
    // 1000 too.
    const Case cases[] = {
        {std::size_t{64} << 20, 1000, 1000, true},
        {std::size_t{64} << 20, 1000, 1001, false},
        {1000, 5000, 1001, false},  // a request cannot raise the transport's limit
        {1000, 5000, 1000, true},
    };
    for (const Case& c : cases) {
        TransferSettings settings;
        settings.max_body_bytes = c.transport;
        set_transfer_settings(settings);
        const std::string body(c.size, 'x');
        for (const std::string& response : {http_response(200, "", body), chunked(body)}) {
            RawServer server([&](const std::string&) { return Reply{response}; });
            // open_request is called directly because limit_body has to be set between opening and
            // send.
            auto request = Session("Agent/1").open_request("127.0.0.1", server.port(), "GET", "/",
                                                           plain_flags);
            ASSERT_TRUE(request);
            request->limit_body(c.request);
            EXPECT_EQ(request->send("", ""), c.ok) << c.transport << " " << c.request;
            EXPECT_EQ(request->take_body(), c.ok ? body : "") << c.transport << " " << c.request;
        }
    }
}

// The body handed over whole: what was not read yet, once; nothing for a failed request.
TEST_F(TransportTest, TakeBodyHandsOverWhatIsLeftOnce) {
    RawServer server([](const std::string&) { return answer("0123456789"); });
    auto request =
        Session("Agent/1").open_request("127.0.0.1", server.port(), "GET", "/", plain_flags);
    ASSERT_TRUE(request);
    ASSERT_TRUE(request->send("", ""));
    char two[2];
    // After "01" has been read, take_body returns the remaining "23456789". After that, both read
    // and take_body yield nothing.
    ASSERT_EQ(request->read(two, sizeof two), 2u);
    EXPECT_EQ(request->take_body(), "23456789");
    EXPECT_EQ(request->read(two, sizeof two), 0u);
    EXPECT_EQ(request->take_body(), "");

    // A closed port still opens, but send fails and take_body gives nothing.
    auto failed = Session("Agent/1").open_request("127.0.0.1", net_test::closed_port(), "GET", "/",
                                                  plain_flags);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->send("", ""));
    EXPECT_EQ(failed->take_body(), "");
}

TEST_F(TransportTest, StopRequestAbortsTheWorkersTransfer) {
    // The server takes the request and never answers, so the worker stays inside its transfer.
    RawServer server([](const std::string&) { return Reply{"", true}; });
    std::atomic<int> result{-1};
    const int port = server.port();
    const auto worker = platform::threads::start_worker_thread(
        [&] { result = fetch({.port = port}).sent ? 1 : 0; });
    ASSERT_NE(worker, 0);
    while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(platform::threads::kill_thread(worker));  // returns once the worker has ended
    // 0, not -1, shows that fetch returned with sent false, so the lambda ran to its end.
    EXPECT_EQ(result.load(), 0);
}

TEST_F(TransportTest, TlsVerifiedAgainstTrustedAuthorityOnly) {
    const auto& certificates = net_test::test_certificates();
    const auto tls_server = net_test::start_tls_secret_server();
    ASSERT_TRUE(tls_server) << "openssl could not make the test certificates";
    net_test::LocalHttpServer& server = *tls_server;
    const std::uint32_t secure =
        request_flags::reload | request_flags::need_file | request_flags::secure;
    const Call call{.port = server.port(), .path = "/tls", .flags = secure};

    // This fetch runs before set_extra_ca_file, so the test authority's certificate is not yet
    // trusted and the request fails with no body.
    const Outcome untrusted = fetch(call);
    EXPECT_FALSE(untrusted.sent);
    EXPECT_EQ(untrusted.body, "");

    set_extra_ca_file(certificates.ca_file);
    const Outcome trusted = fetch(call);
    ASSERT_TRUE(trusted.sent) << trusted.error;
    EXPECT_EQ(trusted.body, "secret");
    EXPECT_EQ(trusted.headers->rfind("HTTP/1.1 200", 0), 0u);
}

// The server answers with keep-alive and keeps the connection open. Three fetches run one after
// another, each on its own thread with its own Session. With reuse on, one connection serves all
// three; with reuse off, each fetch opens its own.
TEST_F(TransportTest, KeepAliveConnectionReusedAcrossCallsAndThreads) {
    for (const bool reuse : {true, false}) {
        TransferSettings settings;
        settings.reuse_connections = reuse;
        set_transfer_settings(settings);
        RawServer server([](const std::string&) {
            return Reply{http_response(200, "", "alive", true), false, true};
        });
        for (int i = 0; i < 3; ++i) {
            std::thread([&] { EXPECT_EQ(fetch({.port = server.port()}).body, "alive"); }).join();
        }
        EXPECT_EQ(server.connections(), reuse ? 1 : 3);
    }
}

// A handle whose connection the server closed is not lent again: the next request goes over
// the connection another handle kept, instead of opening one more (which a host that limits
// the connections of one client would turn away).
TEST_F(TransportTest, OnlyHandlesThatKeptTheirConnectionAreLentAgain) {
    // /close answers and closes its connection; every other path keeps the connection open.
    RawServer server([](const std::string& request) {
        const bool close = request.rfind("GET /close", 0) == 0;
        return Reply{http_response(200, "", "x", !close), false, !close};
    });
    const Session session("Agent/1");
    auto kept = session.open_request("127.0.0.1", server.port(), "GET", "/keep", plain_flags);
    auto closed = session.open_request("127.0.0.1", server.port(), "GET", "/close", plain_flags);
    ASSERT_TRUE(kept && closed);
    EXPECT_TRUE(kept->send("", ""));
    EXPECT_TRUE(closed->send("", ""));
    kept.reset();
    closed.reset();  // the last handle given back
    // After both handles are released, /again reuses /keep's connection, so the server sees two
    // connections in all.
    EXPECT_EQ(fetch(session, {.port = server.port(), .path = "/again"}).body, "x");
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(TransportTest, UnusableAddressesAndUnreachableHosts) {
    const Session session("Agent/1");
    // An empty host and a port above 65535 are turned down when the request is opened.
    EXPECT_EQ(session.open_request("", 80, "GET", "/", plain_flags), nullptr);
    EXPECT_EQ(session.open_request("a.test", 70000, "GET", "/", plain_flags), nullptr);

    // A host containing '?' opens but fails at send, as does a closed port, which also leaves no
    // body or headers.
    const Outcome odd_host = fetch({.host = "a.test?q=1", .port = 80});
    EXPECT_TRUE(odd_host.opened);
    EXPECT_FALSE(odd_host.sent);

    const Outcome refused = fetch({.port = net_test::closed_port()});
    EXPECT_TRUE(refused.opened);
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.body, "");
    EXPECT_FALSE(refused.headers);
}

TEST_F(TransportTest, ManyThreadsAtOnce) {
    net_test::LocalHttpServer server;
    server.routes().Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("page " + req.matches[1].str(), "text/plain");
    });
    server.start();
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    // 16 threads make 10 requests each, 160 in all. t * 100 + i is unique for i below 100, and
    // every body must carry its own number, so answers swapped between threads would lower the
    // count.
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string n = std::to_string(t * 100 + i);
                if (fetch({.port = server.port(), .path = "/n/" + n}).body == "page " + n) ++good;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 160);
}

}  // namespace
