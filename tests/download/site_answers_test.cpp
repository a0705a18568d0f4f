// The download against sites that answer as real ones do: error statuses with the site's own
// layout, rate limits, stray charset marks and character references in the chapter text. The
// demo sites are scripted to answer so; every book must arrive whole where the site eventually
// answers, with no error text in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/download/chapter_fetch.h"
#include "app/download/download_texts.h"
#include "app/download/progress_text.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "demo/chapters.h"
#include "demo/pages.h"
#include "demo/rate_limit.h"
#include "platform/text/codepage.h"
#include "tests/download/pipeline_fixture.h"

namespace app::download::testing {
namespace {

namespace featured = demo::featured;
using platform::text::utf8_to_gbk;

const Text done(gbk::status_done);
const Text failed(gbk::status_failed);

std::string address(const demo::HttpRequest& request) {
    return request.host + request.path;
}

std::string without_scheme(const std::string& url) {
    return url.rfind("http://", 0) == 0 ? url.substr(7) : url;
}

// The page with its chapter text replaced, as the site's own layout would carry another text.
std::string with_body(const demo::Book& book, std::string page, const std::string& body) {
    const bool a = book.family() == demo::Family::a;
    const std::string left = a ? "<!--go-->" : "<br/>";
    const std::string right = a ? "<!--over-->" : "<script type=";
    const std::size_t from = page.find(left);
    const std::size_t to = page.find(right, from);
    if (from == std::string::npos || to == std::string::npos) return page;
    return page.replace(from + left.size(), to - from - left.size(), body);
}

// Text in the encoding of the book's pages.
std::string in_page_encoding(const demo::Book& book, const std::string& utf8) {
    return book.encoding == demo::Encoding::gbk ? utf8_to_gbk(utf8) : utf8;
}

// The chapter number of each chapter address of the book.
std::map<std::string, int> chapters_by_address(const demo::Book& book) {
    std::map<std::string, int> chapters;
    for (int n = 1; n <= book.chapters; ++n) chapters[without_scheme(book.chapter_url(n))] = n;
    return chapters;
}

// The site's answer at chapter n's address that holds no chapter.
demo::HttpResponse page_answer(const demo::Catalogue& catalogue, const demo::Book& book, int n,
                               demo::NotChapter kind) {
    const demo::Page page = demo::not_chapter_page(catalogue, book, n, kind);
    demo::HttpResponse answer;
    answer.status = page.status;
    answer.content_type = page.content_type;
    answer.body = page.body;
    return answer;
}

// Counts the requests per address, under a lock: the script runs on the server's threads.
class RequestCounter {
  public:
    int next(const std::string& key) {
        std::lock_guard lock(counts_lock_);
        return ++counts_[key];
    }

  private:
    std::mutex counts_lock_;  // guards counts_
    std::map<std::string, int> counts_;
};

const char* const busy_text = "服务器繁忙，请稍后刷新重试！<br/>当前访问人数过多，请稍候……";
const char* const deleted_text = "抱歉，该章节不存在或已被删除！";

// Error answers carry the site's page with an error text between the text markers: a failed
// attempt, retried, and counted missing only when the site never answers otherwise.
enum class ErrorAnswer { busy_then_page, not_found_always, server_error_then_page };

struct ErrorCase {
    ErrorAnswer kind;
    int book;
    std::vector<int> chapters;  // that answer with the error
    int status;
    std::vector<std::string> headers;
    int times;  // -1: always
    const char* text;
};

std::string error_case_name(const ::testing::TestParamInfo<ErrorAnswer>& info) {
    static const char* const names[] = {"BusyThenPage", "NotFoundAlways", "ServerErrorThenPage"};
    return names[static_cast<int>(info.param)];
}

ErrorCase error_case(ErrorAnswer kind) {
    switch (kind) {
        case ErrorAnswer::busy_then_page:
            return {kind, featured::b_11, {3, 7}, 503, {"Retry-After: 1"}, 2, busy_text};
        case ErrorAnswer::not_found_always:
            return {kind, featured::a_11, {4}, 404, {}, -1, deleted_text};
        case ErrorAnswer::server_error_then_page:
            return {kind, featured::a_11, {2, 9}, 500, {}, 2, busy_text};
    }
    return {};
}

class ErrorAnswerTest : public PipelineTest, public ::testing::WithParamInterface<ErrorAnswer> {};

TEST_P(ErrorAnswerTest, NoErrorTextReachesTheBook) {
    const ErrorCase c = error_case(GetParam());
    const demo::Book& book = demo().book(c.book);
    std::map<std::string, int> erring;
    for (int n : c.chapters) erring[without_scheme(book.chapter_url(n))] = n;
    RequestCounter counter;
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        const auto it = erring.find(address(request));
        if (it == erring.end()) return answer;
        if (c.times >= 0 && counter.next(it->first) > c.times) return answer;
        answer.status = c.status;
        answer.extra_headers = c.headers;
        answer.body = with_body(book, answer.body, in_page_encoding(book, c.text));
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    if (c.times < 0) {
        EXPECT_EQ(last_status(1), final_status_text(static_cast<int>(c.chapters.size())));
        EXPECT_EQ(read_file(desktop_file(book)), expected_file(book, c.chapters));
        for (int n : c.chapters) {
            EXPECT_EQ(requests_for(without_scheme(book.chapter_url(n))), 3) << n;
        }
    } else {
        EXPECT_EQ(last_status(1), done);
        EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
        for (int n : c.chapters) {
            EXPECT_EQ(requests_for(without_scheme(book.chapter_url(n))), c.times + 1) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorAnswerTest,
                         ::testing::Values(ErrorAnswer::busy_then_page,
                                           ErrorAnswer::not_found_always,
                                           ErrorAnswer::server_error_then_page),
                         error_case_name);

// A book page that answers with an error status is no chapter list, even when the page lists
// chapters: tried again, and the book fails when it never answers otherwise.
TEST_F(PipelineTest, BookPageWithAnErrorStatusIsAFailedAttempt) {
    const demo::Book& erring = demo().book(featured::b_10);
    const demo::Book& recovering = demo().book(featured::a_10);
    RequestCounter counter;
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        const std::string at = address(request);
        if (at == without_scheme(erring.book_url())) {
            answer.status = 500;
        } else if (at == without_scheme(recovering.book_url()) && counter.next(at) == 1) {
            answer.status = 502;
        }
        return answer;
    });
    queue_book(erring);
    queue_book(recovering);
    ASSERT_TRUE(run_until_final(2));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(last_status(1), failed);
    EXPECT_EQ(requests_for(without_scheme(erring.book_url())), 3);
    EXPECT_EQ(last_status(2), done);
    EXPECT_EQ(requests_for(without_scheme(recovering.book_url())), 2);
    EXPECT_EQ(read_file(desktop_file(recovering)),
              demo().sites().expected_book_file(recovering.id));
}

// "Sun, 06 Nov 1994 08:49:37 GMT" of a moment, without the locale.
std::string http_date(std::chrono::system_clock::time_point when) {
    static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

// A site that serves so many chapter answers a second and asks to slow down beyond that.
enum class Limit {
    too_many_retry_after_seconds,
    too_many_retry_after_date,
    busy_without_wait,
    rate_notice_page,  // 200 with a page saying "too fast"
};

std::string limit_name(const ::testing::TestParamInfo<Limit>& info) {
    static const char* const names[] = {"TooManyRetryAfterSeconds", "TooManyRetryAfterDate",
                                        "BusyWithoutWait", "RateNoticePage"};
    return names[static_cast<int>(info.param)];
}

class RateLimitedSite : public PipelineTest, public ::testing::WithParamInterface<Limit> {};

TEST_P(RateLimitedSite, BookArrivesWhole) {
    constexpr int answers_per_second = 25;
    const demo::Book& book = demo().book(featured::a_50);
    const std::string book_page = without_scheme(book.book_url());
    const std::map<std::string, int> chapter_of = chapters_by_address(book);
    demo::FixedWindowLimit limit(answers_per_second);
    std::atomic<int> refused{0};
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        if (address(request) == book_page || limit.admit()) return answer;
        ++refused;
        answer.body = "<html><body>Too Many Requests</body></html>";
        switch (GetParam()) {
            case Limit::too_many_retry_after_seconds:
                answer.status = 429;
                answer.extra_headers = {"Retry-After: 1"};
                break;
            case Limit::too_many_retry_after_date:
                answer.status = 429;
                answer.extra_headers = {
                    "Retry-After: " +
                    http_date(std::chrono::system_clock::now() + std::chrono::seconds(2))};
                break;
            case Limit::busy_without_wait:
                answer.status = 503;
                answer.body = with_body(book, answer.body, utf8_to_gbk(busy_text));
                break;
            case Limit::rate_notice_page:
                answer =
                    page_answer(demo().sites().catalogue(), book, chapter_of.at(address(request)),
                                demo::NotChapter::rate_notice);
                break;
        }
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_GT(refused, 0);
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
}

INSTANTIATE_TEST_SUITE_P(Cases, RateLimitedSite,
                         ::testing::Values(Limit::too_many_retry_after_seconds,
                                           Limit::too_many_retry_after_date,
                                           Limit::busy_without_wait, Limit::rate_notice_page),
                         limit_name);

// A site that refuses every chapter until the row says the book waits for it, and then serves
// them all: the row goes back to the percentage and the book arrives whole.
TEST_F(PipelineTest, RowSaysTheBookWaitsWhileTheSiteRefusesEverything) {
    const demo::Book& book = demo().book(featured::a_30);
    const std::string book_page = without_scheme(book.book_url());
    const Text waiting_for_site(gbk::status_waiting_for_site);
    std::atomic<bool> refusing{true};
    std::atomic<int> refused{0};
    on_status([&](int, const Text& status) {
        if (status == waiting_for_site) refusing = false;
    });
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        if (address(request) == book_page || !refusing) return answer;
        ++refused;
        answer.status = 429;
        answer.extra_headers = {"Retry-After: 1"};
        answer.body = "<html><body>Too Many Requests</body></html>";
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_GT(refused, 0);
    const std::vector<Text> seen = statuses(1);
    const auto waited = std::find(seen.begin(), seen.end(), waiting_for_site);
    ASSERT_NE(waited, seen.end());
    EXPECT_NE(std::find(waited, seen.end(), Text(gbk::status_progress_prefix)), seen.end());
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
}

// A site that goes down once the list is read and a few chapters are served, and stays down
// until the row says the book waits for it and it has turned away more requests than the book
// has chapters: no chapter spends its attempts on the outage, and the book arrives whole once
// the site is back.
enum class Outage { connections_dropped, gateway_errors };

class SiteDown : public PipelineTest, public ::testing::WithParamInterface<Outage> {};

TEST_P(SiteDown, BookWaitsForTheSiteAndArrivesWhole) {
    const demo::Book& book = demo().book(featured::a_50);
    const std::string book_page = without_scheme(book.book_url());
    const Text waiting_for_site(gbk::status_waiting_for_site);
    std::atomic<int> served{0};
    std::atomic<bool> waited{false};
    std::atomic<bool> back{false};
    std::atomic<int> refused{0};
    on_status([&](int, const Text& status) {
        if (status == waiting_for_site) waited = true;
    });
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        if (waited && refused > book.chapters) back = true;
        if (address(request) == book_page || back || ++served <= 5) return answer;
        ++refused;
        if (GetParam() == Outage::connections_dropped) {
            answer.action = demo::HttpResponse::Action::drop;
        } else {
            answer.status = 502;
            answer.body = "<html><body>502 Bad Gateway</body></html>";
        }
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_GT(refused, book.chapters);
    const std::vector<Text> seen = statuses(1);
    EXPECT_NE(std::find(seen.begin(), seen.end(), waiting_for_site), seen.end());
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteDown,
                         ::testing::Values(Outage::connections_dropped, Outage::gateway_errors),
                         [](const ::testing::TestParamInfo<Outage>& info) {
                             return info.param == Outage::connections_dropped ? "ConnectionsDropped"
                                                                              : "GatewayErrors";
                         });

// One chapter the site always refuses while it serves every other: that chapter spends its
// attempts and is counted missing; the others arrive, the book never slowed down for it.
TEST_F(PipelineTest, ChapterAlwaysRefusedAloneIsCountedMissing) {
    const demo::Book& book = demo().book(featured::a_50);
    const std::string refused_chapter = without_scheme(book.chapter_url(7));
    for (const char* status : {"429", "503"}) {
        const int row = main_window()->bookshelf->count() + 1;
        demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
            if (address(request) != refused_chapter) return answer;
            answer.status = std::stoi(status);
            answer.extra_headers = {"Retry-After: 1"};
            answer.body = with_body(book, answer.body, utf8_to_gbk(busy_text));
            return answer;
        });
        const int before = requests_for(refused_chapter);
        // Each case writes its book anew: an earlier case's copy, one chapter short as well,
        // would send this one beside it.
        std::filesystem::remove(desktop_file(book));
        queue_book(book);
        ASSERT_TRUE(run_until_final(row));
        ASSERT_TRUE(run_until_idle());
        EXPECT_EQ(last_status(row), final_status_text(1)) << status;
        EXPECT_EQ(read_file(desktop_file(book)), expected_file(book, {7})) << status;
        EXPECT_EQ(requests_for(refused_chapter) - before, fetch_attempts) << status;
        EXPECT_EQ(book_pacing_gate()->spacing(), PacingGate::Duration::zero()) << status;
    }
}

// A chapter whose address redirects to itself while the site serves every other: each fetch
// ends at the transport's redirect limit, a failed attempt of that page alone, so the loop costs
// three fetches and the chapter is counted missing.
TEST_F(PipelineTest, ChapterInARedirectLoopSpendsItsAttemptsOnly) {
    const demo::Book& book = demo().book(featured::a_50);
    const std::string looping = without_scheme(book.chapter_url(5));
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        if (address(request) != looping) return answer;
        answer.status = 302;
        answer.body.clear();
        answer.extra_headers = {"Location: " + book.chapter_url(5)};
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(last_status(1), final_status_text(1));
    EXPECT_EQ(read_file(desktop_file(book)), expected_file(book, {5}));
    constexpr int fetches_per_redirect_limit = 11;  // the request and its ten redirects
    EXPECT_GE(requests_for(looping), fetch_attempts);
    EXPECT_LE(requests_for(looping), fetch_attempts * fetches_per_redirect_limit);
}

// Connections dropped among the site's answers, a few pages' first two requests each: retried
// without narrowing or slowing the book, which arrives whole.
TEST_F(PipelineTest, ScatteredDropsLeaveTheBookWholeAndUnslowed) {
    const demo::Book& book = demo().book(featured::b_50);
    const std::map<std::string, int> chapter_of = chapters_by_address(book);
    RequestCounter counter;
    std::atomic<int> dropped{0};
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        const auto it = chapter_of.find(address(request));
        if (it == chapter_of.end() || it->second % 8 != 0 || counter.next(it->first) > 2) {
            return answer;
        }
        ++dropped;
        answer.action = demo::HttpResponse::Action::drop;
        answer.delay_ms = 100;  // among the answers to the other chapters
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
    EXPECT_FALSE(book_pacing_gate()->width());
    EXPECT_EQ(book_pacing_gate()->spacing(), PacingGate::Duration::zero());
}

// A host that lets a few connections of one client through and resets the others, or answers
// them 503: the book narrows its requests in flight and arrives whole.
class ConnectionLimitedHost : public PipelineTest,
                              public ::testing::WithParamInterface<demo::OverLimit> {
  protected:
    demo::SiteConfig demo_config() const override {
        demo::SiteConfig config;
        config.connection_limit = 4;
        config.over_limit = GetParam();
        return config;
    }
};

TEST_P(ConnectionLimitedHost, BookArrivesWhole) {
    const demo::Book& book = demo().book(featured::b_50);
    const std::string book_page = without_scheme(book.book_url());
    // The first chapter answers wait until the host has turned a connection away, so that the
    // book meets the limit however slowly its workers start.
    demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (address(request) != book_page && demo().sites().limited_connections() == 0 &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_GT(demo().sites().limited_connections(), 0);
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionLimitedHost,
                         ::testing::Values(demo::OverLimit::reset, demo::OverLimit::busy),
                         [](const ::testing::TestParamInfo<demo::OverLimit>& info) {
                             return info.param == demo::OverLimit::reset ? "Resets" : "Busy";
                         });

// The bytes decide the charset: a GBK site whose pages load a UTF-8 statistics script and set a
// cookie naming utf-8, and a UTF-8 site that declares its charset in capitals only.
enum class StrayCharset { gbk_family_a, gbk_family_b, utf8_capitals_a, utf8_capitals_b };

std::string stray_charset_name(const ::testing::TestParamInfo<StrayCharset>& info) {
    static const char* const names[] = {"GbkFamilyA", "GbkFamilyB", "Utf8CapitalsA",
                                        "Utf8CapitalsB"};
    return names[static_cast<int>(info.param)];
}

class StrayCharsetTest : public PipelineTest, public ::testing::WithParamInterface<StrayCharset> {};

TEST_P(StrayCharsetTest, BookIsWrittenInGbk) {
    static const int books[] = {featured::a_11, featured::b_11, featured::a_utf8_meta,
                                featured::b_utf8_meta};
    const demo::Book& book = demo().book(books[static_cast<int>(GetParam())]);
    const bool gbk_site = book.encoding == demo::Encoding::gbk;
    ASSERT_EQ(gbk_site,
              GetParam() == StrayCharset::gbk_family_a || GetParam() == StrayCharset::gbk_family_b);
    demo().sites().set_script([&](const demo::HttpRequest&, demo::HttpResponse answer) {
        std::string& body = answer.body;
        if (gbk_site) {
            const std::string head = "<head>\r\n";
            const std::size_t at = body.find(head);
            if (at != std::string::npos) {
                body.insert(at + head.size(),
                            "<script type=\"text/javascript\" charset=\"utf-8\" "
                            "src=\"http://stats.test/count.js\"></script>\r\n");
            }
            answer.extra_headers.push_back("Set-Cookie: enc=utf-8; path=/");
        } else {
            const std::string meta = "<meta charset=\"utf-8\">";
            const std::size_t at = body.find(meta);
            if (at != std::string::npos) body.replace(at, meta.size(), "<meta charset=\"UTF-8\">");
            answer.content_type = "text/html";
        }
        return answer;
    });
    queue_book(book);
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    EXPECT_EQ(last_status(1), done);
    EXPECT_EQ(read_file(desktop_file(book)), demo().sites().expected_book_file(book.id));
}

INSTANTIATE_TEST_SUITE_P(Cases, StrayCharsetTest,
                         ::testing::Values(StrayCharset::gbk_family_a, StrayCharset::gbk_family_b,
                                           StrayCharset::utf8_capitals_a,
                                           StrayCharset::utf8_capitals_b),
                         stray_charset_name);

// Character references in a chapter's text reach the book as the characters they stand for.
TEST_F(PipelineTest, CharacterReferencesInTheChapterTextAreDecoded) {
    for (int id : {featured::a_10, featured::b_10, featured::a_utf8_header}) {
        const demo::Book& book = demo().book(id);
        const int row = main_window()->bookshelf->count() + 1;
        const std::string chapter = without_scheme(book.chapter_url(2));
        demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
            if (address(request) != chapter) return answer;
            answer.body = with_body(book, answer.body,
                                    in_page_encoding(book,
                                                     "&ldquo;此事还需从长计议。&rdquo;&hellip;甲&"
                                                     "amp;乙&nbsp;&#8220;丙&#x201D;&bogus;"));
            return answer;
        });
        queue_book(book);
        ASSERT_TRUE(run_until_final(row));
        ASSERT_TRUE(run_until_idle());
        EXPECT_EQ(last_status(row), done);
        std::string expected;
        for (int n = 1; n <= book.chapters; ++n) {
            if (n != 2) {
                expected += expected_file_piece(book, n, true);
                continue;
            }
            expected += utf8_to_gbk(demo::chapter_title(demo().sites().config().seed, book, n));
            expected +=
                "\r\n\r\n" + utf8_to_gbk("“此事还需从长计议。”…甲&乙 “丙”&bogus;") + "\r\n\r\n";
        }
        EXPECT_EQ(read_file(desktop_file(book)), expected) << id;
    }
}

}  // namespace
}  // namespace app::download::testing
