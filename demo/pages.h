#pragma once
// The pages of the demo sites, each built with exactly the structure that the program's markers
// and patterns read. Pages are rendered in UTF-8 and sent in the book's (or site's) encoding.
#include <string>
#include <string_view>

#include "demo/catalogue.h"

namespace demo {

struct Page {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string location;  // the Location of a redirect
};

// Answers a real site gives at a chapter's address that hold no chapter.
enum class NotChapter {
  anti_bot,     // 200: "本次访问需要验证您的浏览器"
  rate_notice,  // 200: "访问过于频繁，请稍后再试"
  login_wall,   // 200: a paid chapter's login form ("密　码：<input …>")
  to_home,      // 302 to the site's home page
  empty_text,   // 200: the chapter page with its text container but no text in it
  // 200: the chapter page itself, its text container holding nothing but the site's notice
  // "访问过于频繁，请稍后再试！" (what many sites render when a client goes too fast)
  notice_in_page,
};

enum class UpdateMode {
  normal,            // four fields: version | notes | http download address | date
  single_field,      // only the version
  three_fields,      // version | notes | address | (nothing after the final "|")
  non_http_download, // the download address is not http
  no_marker,         // the page lacks the left marker
};

struct UpdateSettings {
  std::string version = "1.3";
  UpdateMode mode = UpdateMode::normal;
  std::string text;  // UTF-8; when not empty, served verbatim between the markers
};

Page probe_page();
Page update_page(const UpdateSettings& settings);
Page download_page();
// Keyword endpoint 'A' (GBK page, five-group hits) or 'B' (UTF-8 page, six-group hits). A page
// for a keyword that is no book's exact title lacks the title check text.
Page keyword_page(const Catalogue& catalogue, char endpoint, std::string_view keyword_gbk);
Page genre_page(const Catalogue& catalogue, int code, int page);  // UTF-8
Page book_page(const Catalogue& catalogue, const Book& book);
Page chapter_page(const Catalogue& catalogue, const Book& book, int n);
Page not_found_page();
// In the site's own layout, with "<br/>" and "<script type=" in its body as real ones have.
Page not_chapter_page(const Catalogue& catalogue, const Book& book, int n, NotChapter kind);
// A novel site's home page: its latest books, without any chapter text. 404 for a host of no book.
Page home_page(const Catalogue& catalogue, const std::string& host);
// A result page of `count` hits with nothing but what the result pattern reads (a hostile
// service's page): hit k has the cover cover_prefix + k + ".jpg", the book address
// http://www.inkpond.test/hostile/k/, the title `title` (when empty, "Book k"), the intro
// "intro k", the author "author k" and the latest chapter "latest k". ASCII only.
std::string minimal_results_page(int count, const std::string& cover_prefix,
                                 const std::string& title = "");

// The text with & < > " written as references, as HTML carries text.
std::string escape_html(std::string_view text);

// The introduction as a keyword page shows it: every occurrence of the keyword in <em>…</em>.
std::string highlighted_intro(const Book& book, std::string_view keyword_utf8);

}  // namespace demo
