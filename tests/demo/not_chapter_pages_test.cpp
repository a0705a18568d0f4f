// The answers a real site gives at a chapter's address that hold no chapter, and book pages cut
// short: the demo sites serve them on request, in the site's own layout, with what made the
// plain cut between the first "<br/>" and "<script type=" take them for a chapter (the anti-bot
// box even marked data-id="content").
#include <gtest/gtest.h>

#include <string>

#include "demo/demo_sites.h"
#include "tests/demo/helpers.h"

namespace {

using namespace demo_test;
namespace featured = demo::featured;

demo::HttpRequest request_for(const std::string& url) {
  std::string rest = url.rfind("http://", 0) == 0 ? url.substr(7) : url;
  demo::HttpRequest request;
  request.method = "GET";
  request.host = rest.substr(0, rest.find('/'));
  request.path = rest.substr(request.host.size());
  request.target = request.path;
  return request;
}

// Compares whole header lines exactly, so case and spacing must match.
bool has_header(const demo::HttpResponse& answer, const std::string& line) {
  for (const std::string& h : answer.extra_headers)
    if (h == line) return true;
  return false;
}

// Each fault is set with a count of 1, so only the next answer carries it. The last check shows
// the following answer is different again.
TEST(NotChapterPages, ServedAtAChapterAddressOnRequest) {
  struct Case {
    demo::Fault fault;
    const char* says;  // UTF-8; empty: nothing but the container
  };
  const Case cases[] = {
      {demo::Fault::anti_bot, "本次访问需要验证您的浏览器"},
      {demo::Fault::rate_notice, "访问过于频繁，请稍后再试"},
      {demo::Fault::login_wall, "密　码：<input type=\"password\""},
      {demo::Fault::empty_text, ""},
      {demo::Fault::notice_in_page, "访问过于频繁，请稍后再试！"},
  };
  demo::DemoSites sites;
  for (int id : {featured::b_11, featured::a_11}) {
    const demo::Book& book = *sites.catalogue().find(id);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(id) + " " + c.says);
      sites.set_fault(book.chapter_url(4), c.fault, 1);
      const demo::HttpResponse answer = sites.answer(request_for(book.chapter_url(4)));
      EXPECT_EQ(answer.status, 200);
      EXPECT_NE(answer.body.find(gbk(c.says)), std::string::npos);
      if (c.fault == demo::Fault::anti_bot) {
        EXPECT_NE(answer.body.find("data-id=\"content\""), std::string::npos);
      }
      const bool container = answer.body.find("<div id=\"content\">") != std::string::npos;
      // Only the empty-text and notice-in-page answers keep the plain content container; the other
      // faults answer without it.
      EXPECT_EQ(container,
                c.fault == demo::Fault::empty_text || c.fault == demo::Fault::notice_in_page);
      // What the plain family-B cut would have written as the chapter.
      if (book.family() == demo::Family::b) {
        // A non-empty cut shows that the family-B recipe would keep text from a page that holds no
        // chapter.
        EXPECT_NE(clean_family_b(answer.body), "");
      }
      // The fault has lifted: the chapter itself again.
      EXPECT_NE(sites.answer(request_for(book.chapter_url(4))).body, answer.body);
    }
  }
}

// A redirect to "/" on the book's own host, whose home page links to the book and has no content
// element.
TEST(NotChapterPages, RedirectLeadsToTheSitesHomePage) {
  demo::DemoSites sites;
  for (int id : {featured::b_11, featured::a_11, featured::lantern_10}) {
    const demo::Book& book = *sites.catalogue().find(id);
    SCOPED_TRACE(id);
    sites.set_fault(book.chapter_url(2), demo::Fault::to_home);
    const demo::HttpResponse answer = sites.answer(request_for(book.chapter_url(2)));
    EXPECT_EQ(answer.status, 302);
    EXPECT_TRUE(has_header(answer, "Location: http://" + book.host() + "/"));
    const demo::HttpResponse home = sites.answer(request_for("http://" + book.host() + "/"));
    EXPECT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("href=\"" + book.book_path() + "\""), std::string::npos);
    EXPECT_EQ(home.body.find("id=\"content\""), std::string::npos);
  }
}

// With not_chapter_every = 3, chapters 3, 6, 9… differ from a plain site in status or body and
// every other chapter matches: chapter 6 differs, chapter 7 does not. The book page stays the
// same.
TEST(NotChapterPages, EveryNthChapterOfEveryBookWhenConfigured) {
  demo::SiteConfig config;
  config.not_chapter_every = 3;
  demo::DemoSites sites(config);
  demo::DemoSites plain;
  const demo::Book& book = *sites.catalogue().find(featured::b_30);
  for (int n = 1; n <= book.chapters; ++n) {
    const demo::HttpResponse answer = sites.answer(request_for(book.chapter_url(n)));
    const demo::HttpResponse usual = plain.answer(request_for(book.chapter_url(n)));
    EXPECT_EQ(answer.status == usual.status && answer.body == usual.body, n % 3 != 0) << n;
  }
  EXPECT_EQ(sites.answer(request_for(book.book_url())).body,
            plain.answer(request_for(book.book_url())).body);
}

// Integer division sets the cut: a body of 1001 bytes answers its first 500. The list's closing
// "</dl>" lies past the cut.
TEST(CutShortPages, AnswerTheFirstHalfOfTheBody) {
  demo::DemoSites sites;
  const demo::Book& book = *sites.catalogue().find(featured::b_30);
  const std::string whole = sites.answer(request_for(book.book_url())).body;
  sites.set_fault(book.book_url(), demo::Fault::cut_short, 1);
  const demo::HttpResponse cut = sites.answer(request_for(book.book_url()));
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.body, whole.substr(0, whole.size() / 2));
  EXPECT_EQ(cut.body.find("</dl>"), std::string::npos);
}

}  // namespace
