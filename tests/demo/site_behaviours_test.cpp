// The site-wide behaviours that the crawler benchmarks meet: scattered resets, cut bodies and
// 503s, an outage window, one page that is always refused and a soft limit that answers with a
// notice page instead of the chapter.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "demo/demo_sites.h"
#include "tests/demo/helpers.h"
#include "tests/support/demo_proxy.h"

namespace {

using namespace demo_test;
namespace featured = demo::featured;

// The request the program sends for an address ("http://host/path").
demo::HttpRequest request_for(const std::string& url) {
  demo::HttpRequest r;
  r.method = "GET";
  r.target = url;
  const std::string rest = url.substr(7);
  r.host = rest.substr(0, rest.find('/'));
  r.path = rest.substr(r.host.size());
  return r;
}

// This is true only for an `answer` action with status 200 whose body equals the chapter page byte
// for byte. A notice page sent with 200 therefore counts as no chapter.
bool is_chapter_answer(const demo::HttpResponse& answer, const demo::DemoSites& sites,
                       const demo::Book& book, int n) {
  return answer.action == demo::HttpResponse::Action::answer && answer.status == 200 &&
         answer.body == demo::chapter_page(sites.catalogue(), book, n).body;
}

// The header name must begin the line followed directly by ':', and the match is case-sensitive.
bool has_header(const demo::HttpResponse& answer, const std::string& name) {
  for (const std::string& line : answer.extra_headers)
    if (line.rfind(name + ":", 0) == 0) return true;
  return false;
}

// Polls the site's answer to a chapter until `wanted` holds; false after a bound only a hang
// reaches.
template <class Wanted>
bool answer_comes(demo::DemoSites& sites, const std::string& url, Wanted wanted,
                  demo::HttpResponse& answer) {
  // 6000 tries with a 10 ms sleep between them bound the wait at about a minute, plus the time the
  // answers take.
  for (int attempt = 0; attempt < 6000; ++attempt) {
    answer = sites.answer(request_for(url));
    if (wanted(answer)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct RateCase {
  const char* name;
  demo::SiteConfig config;
  int curl_code;  // of a fetch at rate one
  long status;    // of that fetch when it has one
  // `action` and `answer_status` are what `DemoSites::answer` returns for a faulty chapter. For
  // reset and cut the status stays 200, so the action alone marks the fault.
  demo::HttpResponse::Action action;
  int answer_status;
};

class RatedFaults : public ::testing::TestWithParam<RateCase> {};

// The first phase goes through the proxy at rate one. Not even the busy 503 may carry Retry-After.
// The second phase calls `answer()` directly on two sites built from one config and requires them
// to agree on every chapter.
TEST_P(RatedFaults, EveryChapterAtRateOneAndAboutHalfAtOneHalf) {
  const RateCase& c = GetParam();
  demo::SiteConfig config = c.config;
  config.faults_on_chapters_only = true;
  {
    test_support::DemoProxy demo(config);
    const demo::Book& b = demo.book(featured::a_10);
    const Fetched f = fetch(b.chapter_url(1));
    EXPECT_EQ(f.curl_code, c.curl_code);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.headers.find("Retry-After"), std::string::npos);
    EXPECT_EQ(fetch(b.book_url()).status, 200) << "book pages are spared";
  }
  // At one half: about half the chapters, and the same ones again for the same seed.
  auto halve = [](double& rate) { rate = rate > 0 ? 0.5 : 0; };
  // A nonzero rate becomes 0.5 and a zero rate stays 0, so only the case's own fault is active.
  halve(config.reset_rate);
  halve(config.cut_rate);
  halve(config.busy_rate);
  demo::DemoSites first(config), second(config);
  const demo::Book& b = *first.catalogue().find(featured::a_50);
  int faulty = 0;
  for (int n = 1; n <= 50; ++n) {
    const demo::HttpResponse one = first.answer(request_for(b.chapter_url(n)));
    const demo::HttpResponse two = second.answer(request_for(b.chapter_url(n)));
    EXPECT_EQ(one.action, two.action);
    EXPECT_EQ(one.status, two.status);
    // A chapter is counted as faulty only when both the action and the status match the case.
    // Every other chapter must be the real chapter page.
    if (one.action == c.action && one.status == c.answer_status) {
      ++faulty;
    } else {
      EXPECT_TRUE(is_chapter_answer(one, first, b, n)) << n;
    }
  }
  EXPECT_GT(faulty, 10);
  EXPECT_LT(faulty, 40);
}

using Action = demo::HttpResponse::Action;
INSTANTIATE_TEST_SUITE_P(
    SiteBehaviours, RatedFaults,
    ::testing::Values(
        // A reset without an answer: a receive error, not an empty reply.
        RateCase{"reset", {.reset_rate = 1.0}, 56, 0, Action::reset, 200},
        // Half the body, then the close: a transfer ended short.
        RateCase{"cut", {.cut_rate = 1.0}, 18, 200, Action::cut, 200},
        RateCase{"busy", {.busy_rate = 1.0}, 0, 503, Action::answer, 503}),
    [](const auto& info) { return std::string(info.param.name); });

class OutageWindow : public ::testing::TestWithParam<demo::Fault> {};

TEST_P(OutageWindow, ChaptersRefusedForAWhileThenServedAgain) {
  // The outage begins 100 ms after the first answer and lasts 300 ms. `GetParam()` chooses whether
  // it answers with a reset or a 502 page.
  demo::DemoSites sites({.outage_after_ms = 100, .outage_ms = 300, .outage_answer = GetParam()});
  const demo::Book& b = *sites.catalogue().find(featured::a_10);
  const std::string chapter = b.chapter_url(2);
  demo::HttpResponse answer = sites.answer(request_for(chapter));  // starts the clock
  EXPECT_TRUE(is_chapter_answer(answer, sites, b, 2)) << "served before the outage";

  ASSERT_TRUE(answer_comes(sites, chapter,
                           [&](const demo::HttpResponse& a) {
                             return !is_chapter_answer(a, sites, b, 2);
                           },
                           answer));
  if (GetParam() == demo::Fault::reset) {
    EXPECT_EQ(answer.action, Action::reset);
  } else {
    EXPECT_EQ(answer.action, Action::answer);
    EXPECT_EQ(answer.status, 502);
    EXPECT_NE(answer.body.find("Bad Gateway"), std::string::npos);
  }
  // The book page is asked for right after the first refused chapter.
  EXPECT_EQ(sites.answer(request_for(b.book_url())).status, 200) << "only chapters are down";

  EXPECT_TRUE(answer_comes(sites, chapter,
                           [&](const demo::HttpResponse& a) {
                             return is_chapter_answer(a, sites, b, 2);
                           },
                           answer))
      << "served again after the outage";
}

INSTANTIATE_TEST_SUITE_P(SiteBehaviours, OutageWindow,
                         ::testing::Values(demo::Fault::reset, demo::Fault::bad_gateway),
                         [](const auto& info) {
                           return std::string(info.param == demo::Fault::reset ? "Reset"
                                                                               : "BadGateway");
                         });

TEST(SiteBehaviours, OnePageAlwaysRefusedWithItsRetryAfter) {
  const auto catalogue = demo::shared_catalogue(1);
  const demo::Book& b = *catalogue->find(featured::a_10);
  // Only this one address is refused, and it carries a Retry-After of 60 seconds on every attempt.
  test_support::DemoProxy demo({.refused_page = b.chapter_url(3), .refused_page_retry_after = 60});
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Fetched f = fetch(b.chapter_url(3));
    EXPECT_EQ(f.status, 503);
    EXPECT_NE(f.headers.find("Retry-After: 60\r\n"), std::string::npos);
  }
  EXPECT_EQ(fetch(b.chapter_url(4)).status, 200);
  // The neighbouring chapter is checked directly on the site's answer, so no Retry-After may
  // appear there either.
  EXPECT_FALSE(has_header(demo.sites().answer(request_for(b.chapter_url(4))), "Retry-After"));
}

class SoftLimit : public ::testing::TestWithParam<demo::NotChapter> {};

TEST_P(SoftLimit, BeyondTheLimitANoticePageWithStatus200) {
  // The site allows 2 chapter answers per second, and `GetParam()` picks which notice page is sent
  // past that limit.
  demo::DemoSites sites({.soft_limit_per_second = 2, .soft_limit_page = GetParam()});
  const demo::Book& b = *sites.catalogue().find(featured::a_10);
  // The window begins with the first answer: the first two are always chapters.
  EXPECT_TRUE(is_chapter_answer(sites.answer(request_for(b.chapter_url(1))), sites, b, 1));
  EXPECT_TRUE(is_chapter_answer(sites.answer(request_for(b.chapter_url(2))), sites, b, 2));
  // Book pages are not counted nor limited.
  EXPECT_EQ(sites.answer(request_for(b.book_url())).status, 200);

  demo::HttpResponse answer;
  bool limited = false;
  // Chapter 5 is asked for until the first answer that is not the chapter page. The 10000-try
  // bound keeps the loop finite.
  for (int attempt = 0; attempt < 10000 && !limited; ++attempt) {
    answer = sites.answer(request_for(b.chapter_url(5)));
    limited = !is_chapter_answer(answer, sites, b, 5);
  }
  ASSERT_TRUE(limited);
  EXPECT_EQ(answer.status, 200);
  // The limited answer must equal the notice page for this book, chapter and variant.
  EXPECT_EQ(answer.body, demo::not_chapter_page(sites.catalogue(), b, 5, GetParam()).body);
  EXPECT_EQ(sites.answer(request_for(b.book_url())).status, 200);
}

INSTANTIATE_TEST_SUITE_P(SiteBehaviours, SoftLimit,
                         ::testing::Values(demo::NotChapter::rate_notice,
                                           demo::NotChapter::notice_in_page),
                         [](const auto& info) {
                           return std::string(info.param == demo::NotChapter::rate_notice
                                                  ? "RateNotice"
                                                  : "NoticeInPage");
                         });

}  // namespace
