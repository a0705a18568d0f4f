/*
 * Builds the demo sites' pages as Page values: search and genre results, book indexes, chapters
 * and the pages served instead of a chapter, plus a home page, an update notice and small fixed
 * pages. Each page is assembled as UTF-8 text. finish then prefixes the head opening with its
 * charset declaration and the title, sets the Content-Type and converts the body to GBK when the
 * encoding asks for it. Chapter bodies draw their scattered markup from an Rng seeded with the
 * catalogue seed, the book id and the chapter number.
 */
#include "demo/pages.h"

#include <iterator>

#include "demo/chapters.h"
#include "demo/gbk.h"
#include "demo/random.h"

namespace demo {
namespace {

constexpr const char* nbsp4 = "&nbsp;&nbsp;&nbsp;&nbsp;";
constexpr const char* crlf = "\r\n";

const char* gbk_meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">";
const char* utf8_meta = "<meta charset=\"utf-8\">";

// Head line and Content-Type of a page in the given encoding; the meta line stands first in the
// head so that a UTF-8 declaration lies well within the first 500 bytes.
Page finish(Encoding encoding, const std::string& title, const std::string& body_html) {
  // Encoding::gbk gets the GBK meta, utf8_meta and utf8_both the UTF-8 meta, and any other
  // encoding an empty line.
  const bool meta_utf8 = encoding == Encoding::utf8_meta || encoding == Encoding::utf8_both;
  std::string html = std::string("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n") +
                     (encoding == Encoding::gbk ? gbk_meta : meta_utf8 ? utf8_meta : "") + crlf +
                     "<title>" + title + "</title>\r\n" + body_html;
  Page page;
  switch (encoding) {
    case Encoding::gbk:
      page.content_type = "text/html; charset=gbk";
      // If conversion fails, utf8_to_gbk gives the empty text and the page body is empty.
      page.body = utf8_to_gbk(html);
      break;
    case Encoding::utf8_meta:
      // No charset in the header, so only the meta line declares UTF-8.
      page.content_type = "text/html";
      page.body = std::move(html);
      break;
    default:
      // Every other encoding, utf8_both among them, names the charset in the header.
      page.content_type = "text/html; charset=utf-8";
      page.body = std::move(html);
  }
  return page;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a replacement that contains from is not matched
  // again. In "ab ab" with "ab" turned into "<em>ab</em>", the second search starts at offset 11.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

const char* genre_name(int code) {
  const Genre* g = find_genre(code);
  // An unknown genre code gives an empty name.
  return g ? g->name : "";
}

// One hit of a result page. With `latest` the hit ends with a latest-chapter link (six groups);
// endpoint A's hits have none.
std::string result_hit(const Catalogue& catalogue, const Book& b, const std::string& intro,
                       bool latest) {
  std::string h;
  h += "<div class=\"result-item result-game-item\">\r\n";
  h += "  <div class=\"result-game-item-pic\">\r\n";
  h += "    <a cpos=\"img\" href=\"" + b.book_url() +
       "\" class=\"result-game-item-pic-link\" target=\"_blank\" style=\"width:110px;height:150px;\">\r\n";
  h += "      <img src=\"" + b.cover_url() + "\" alt=\"" + b.title +
       "\" class=\"result-game-item-pic-link-img\">\r\n";
  h += "    </a>\r\n  </div>\r\n";
  h += "  <div class=\"result-game-item-detail\">\r\n";
  h += "    <h3 class=\"result-item-title result-game-item-title\">\r\n";
  h += "      <a cpos=\"title\" href=\"" + b.book_url() + "\" title=\"" + b.title +
       "\" class=\"result-game-item-title-link\" target=\"_blank\">\r\n";
  h += "        <span>" + b.title + "</span>\r\n      </a>\r\n    </h3>\r\n";
  h += "    <p class=\"result-game-item-desc\">" + intro + "</p>\r\n";
  h += "    <div class=\"result-game-item-info\">\r\n";
  h += "      <p class=\"result-game-item-info-tag\">\r\n";
  h += "        <span class=\"result-game-item-info-tag-title preBold\">作者：</span>\r\n";
  h += "        <span>\r\n          " + b.author + "\r\n        </span>\r\n      </p>\r\n";
  h += "      <p class=\"result-game-item-info-tag\">\r\n";
  h += "        <span class=\"result-game-item-info-tag-title preBold\">类型：</span>\r\n";
  h += "        <span class=\"result-game-item-info-tag-title\">" + std::string(genre_name(b.genre)) +
       "</span>\r\n      </p>\r\n";
  if (latest) {
    // A book without chapters points its latest-chapter link at the book itself.
    const std::string last = b.chapters > 0 ? b.chapter_url(b.chapters) : b.book_url();
    h += "      <p class=\"result-game-item-info-tag\">\r\n";
    h += "        <span class=\"result-game-item-info-tag-title preBold\">最新章节：</span>\r\n";
    h += "        <a cpos=\"newchapter\" href=\"" + last +
         "\" class=\"result-game-item-info-tag-item\" target=\"_blank\">" +
         escape_html(latest_chapter_title(catalogue.seed(), b)) + "</a>\r\n      </p>\r\n";
  }
  h += "    </div>\r\n  </div>\r\n</div>\r\n";
  return h;
}

// query_text is inserted into the value attribute as given, so callers pass it already escaped.
std::string search_head(const std::string& query_text) {
  return "<link rel=\"stylesheet\" href=\"/static/search.css\">\r\n</head>\r\n<body>\r\n"
         "<div class=\"search-header\"><form action=\"/cse/search\"><input name=\"q\" value=\"" +
         query_text + "\"></form></div>\r\n<div class=\"search-result\">\r\n";
}

// Family A chapter body: each paragraph starts with four &nbsp; and ends with <br/> CR LF; tags,
// a comment and reads() calls are sprinkled in where the cleaning removes them without a trace.
std::string family_a_body(const std::vector<std::string>& paragraphs, Rng& rng) {
  std::string body = "<p>";
  // At most three reads() scripts go into one chapter; each paragraph draws rng.chance(30) while
  // any remain.
  int reads_left = 3;
  for (const std::string& p : paragraphs) {
    if (reads_left > 0 && rng.chance(30)) {
      body += "<script>reads();</script>";
      --reads_left;
    }
    std::string text = p;
    // Cut points at character boundaries of the UTF-8 paragraph.
    size_t cut = 0;
    // Advances rng.range(1, 6) characters by their lead byte: under 0x80 one byte, under 0xE0 two,
    // under 0xF0 three, else four. A paragraph of three-byte characters with two steps is cut at
    // byte 6, and a short paragraph is cut at its end.
    for (int steps = rng.range(1, 6); steps > 0 && cut < text.size(); --steps) {
      unsigned char c = static_cast<unsigned char>(text[cut]);
      cut += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    // A draw outside 0 to 2 leaves the paragraph without markup.
    switch (rng.range(0, 3)) {
      // The span opens at the cut and closes at the end of the paragraph.
      case 0: text.insert(cut, "<span class=\"hl\">"), text += "</span>"; break;
      case 1: text.insert(cut, "<!-- 本站提示：请收藏本站 -->"); break;
      case 2: text.insert(cut, "<font color=\"gray\"></font>"); break;
      default: break;
    }
    body += nbsp4 + text + "<br/>" + crlf;
  }
  return body + "</p>";
}

// Family B chapter body after the first <br/>: each paragraph as <br/>, four (sometimes eight)
// &nbsp;, the text and <br/>.
std::string family_b_body(const std::vector<std::string>& paragraphs, Rng& rng) {
  std::string body = "<br/>";
  for (const std::string& p : paragraphs)
    body += std::string("<br/>") + nbsp4 + (rng.chance(15) ? nbsp4 : "") + p + "<br/>";
  return body;
}

// Ways an HTML page may spell family B's text container tag, one per chapter in turn.
const char* const content_tag_spellings[] = {
    "<div id = \"content\">",
    "<div id='content'>",
    "<div id=content>",
    "<DIV ID=\"content\">",
    "<div class=\"read\" style=\"font-size:18px\" id=\"content\">",
    "<div\r\n  class=\"read-text\"\r\n  Id =\t'content' >",
    "<div data-id=\"chapter\" id=\"content\" data-title=\"a>b\">",
};

std::string content_tag_spelling(int n) {
  // Chapter n uses spelling n modulo 7: chapter 9 gets index 2, "<div id=content>".
  return content_tag_spellings[static_cast<size_t>(n) % std::size(content_tag_spellings)];
}

// Divs before the container that only look like it.
const char* const content_decoys =
    "<div class=\"tools\" data-id=\"content\"><a href=\"#\">加入书签</a><br/>推荐本书</div>\r\n"
    "<div id=\"content2\"><br/>本站域名已更换，请收藏新域名。</div>\r\n";

}  // namespace

// Escapes &, <, > and the double quote; a single quote passes unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string highlighted_intro(const Book& book, std::string_view keyword_utf8) {
  // Wraps every occurrence of the keyword in the intro in <em>; an empty keyword leaves the intro
  // as it is.
  return replace_all(book.intro, keyword_utf8, "<em>" + std::string(keyword_utf8) + "</em>");
}

// A fixed page that bypasses finish.
Page probe_page() {
  Page page;
  page.content_type = "text/html; charset=iso-8859-1";
  page.body =
      "<!doctype html>\r\n<html><head><title>Example Domain</title></head>\r\n"
      "<body><div><h1>Example Domain</h1><p>This domain is for use in examples.</p></div></body>"
      "</html>\r\n";
  return page;
}

Page update_page(const UpdateSettings& s) {
  std::string text = s.text;
  // The built-in text is used only when the settings carry none.
  if (text.empty()) {
    const std::string notes = "修复了若干问题#换行符提升了下载速度#换行符新增分类浏览";
    const std::string address = (s.mode == UpdateMode::non_http_download ? "ftp://" : "http://") +
                                std::string("news.mozhou.test/download/novel-") + s.version + ".zip";
    // single_field sends the version alone, three_fields sends version|notes|address| with a
    // trailing separator, and every other mode adds a fourth field after it.
    switch (s.mode) {
      case UpdateMode::single_field: text = s.version; break;
      case UpdateMode::three_fields: text = s.version + "|" + notes + "|" + address + "|"; break;
      default: text = s.version + "|" + notes + "|" + address + "|2017.1.1";
    }
  }
  std::string html = "<link rel=\"stylesheet\" href=\"/news.css\">\r\n</head>\r\n<body>\r\n"
                     "<div class=\"news\">\r\n<h2>墨舟小说下载器 更新公告</h2>\r\n"
                     "<p>感谢大家的支持，新版本发布后会在这里通知。</p>\r\n";
  // no_marker writes the text in black; every other mode writes it in white.
  if (s.mode == UpdateMode::no_marker)
    html += "<span style=\"color:#000000;\">" + text + "</span>\r\n";
  else
    html += "<span style=\"color:#FFFFFF;\">" + text + "</span>\r\n";
  html += "</div>\r\n</body>\r\n</html>\r\n";
  return finish(Encoding::gbk, "更新公告", html);
}

Page download_page() {
  Page page;
  page.content_type = "application/zip";
  // A short fixed body, served with the zip content type.
  page.body = "PK demo download";
  return page;
}

Page keyword_page(const Catalogue& catalogue, char endpoint, std::string_view keyword_gbk) {
  // The keyword is shown and highlighted in UTF-8 but searched as GBK bytes; a keyword that is not
  // valid GBK shows as empty and highlights nothing.
  const std::string keyword = gbk_to_utf8(keyword_gbk);
  const std::vector<const Book*> hits = catalogue.search_hits(endpoint, keyword_gbk);
  bool named = false;
  // The results appear only when some hit's GBK title equals the keyword exactly. Hits that merely
  // contain it still get the empty-results notice.
  for (const Book* b : hits) named = named || b->title_gbk == keyword_gbk;
  std::string html = search_head(escape_html(keyword));
  if (!named) {
    html += "<div class=\"search-result-empty\">抱歉，没有找到与“" + escape_html(keyword) +
            "”相关的结果，请换个关键词试试。</div>\r\n";
  } else {
    html += "<div class=\"search-result-count\">为您找到相关结果约" + std::to_string(hits.size()) +
            "个</div>\r\n<div class=\"result-list\">\r\n";
    for (const Book* b : hits)
      html += result_hit(catalogue, *b, highlighted_intro(*b, keyword), endpoint == 'B');
    html += "</div>\r\n";
  }
  html += "</div>\r\n</body>\r\n</html>\r\n";
  // Endpoint A answers in GBK, every other endpoint in UTF-8 with both declarations.
  return finish(endpoint == 'A' ? Encoding::gbk : Encoding::utf8_both, escape_html(keyword) + "_站内搜索",
                html);
}

Page genre_page(const Catalogue& catalogue, int code, int page) {
  const std::vector<const Book*> hits = catalogue.genre_page(code, page);
  std::string html = search_head("");
  html += "<div class=\"result-list\">\r\n";
  for (const Book* b : hits) html += result_hit(catalogue, *b, b->intro, true);
  html += "</div>\r\n";
  if (hits.empty()) html += "<div class=\"search-result-empty\">没有更多结果了。</div>\r\n";
  // page counts from zero, so page 0 is shown as the first page.
  html += "<div class=\"pager\">第" + std::to_string(page + 1) + "页</div>\r\n";
  html += "</div>\r\n</body>\r\n</html>\r\n";
  const Genre* g = find_genre(code);
  return finish(Encoding::utf8_both, std::string(g ? g->name : "") + "_分类", html);
}

Page book_page(const Catalogue& catalogue, const Book& b) {
  const uint64_t seed = catalogue.seed();
  std::string html = "</head>\r\n<body>\r\n<div id=\"info\">\r\n<h1>" + b.title + "</h1>\r\n<p>作者：" +
                     b.author + "</p>\r\n";
  // Only lanternreads books list their latest chapter, or a none-yet line, in the info block.
  if (b.site == Site::lanternreads) {
    if (b.chapters > 0)
      html += "<p>最新章节：<a href=\"" + b.chapter_href(b.chapters) + "\" target=\"_blank\">" +
              escape_html(chapter_title(seed, b, b.chapters)) + "</a></p>\r\n";
    else
      html += "<p>最新章节：暂无</p>\r\n";
  }
  html += "</div>\r\n<div id=\"intro\">" + b.intro + "</div>\r\n";
  if (b.family() == Family::a) {
    html += "<div class=\"listmain\">\r\n<ul class=\"chapterlist\">";
    // With list_bare_lf only the line break after the list opening is a bare LF; every item line
    // still ends with CR LF.
    html += b.list_bare_lf ? "\n" : crlf;
    for (int n = 1; n <= b.chapters; ++n) {
      // The title attribute carries the escaped full chapter title, while the link text is
      // listed_chapter_title inserted as it stands.
      html += "<li><a href=\"" + b.chapter_href(n) + "\" title=\"" +
              escape_html(chapter_title(seed, b, n)) + "\">" + listed_chapter_title(seed, b, n) +
              "</a></li>" + crlf;
    }
    html += "</ul>\r\n</div>\r\n";
  } else {
    html += "<div id=\"list\">\r\n<dl>\r\n<dt>《" + b.title + "》正文</dt>\r\n";
    for (int n = 1; n <= b.chapters; ++n)
      html += "<dd> <a style=\"\" href=\"" + b.chapter_href(n) + "\">" +
              listed_chapter_title(seed, b, n) + "</a></dd>\r\n";
    html += "</dl>\r\n</div>\r\n";
  }
  html += "</body>\r\n</html>\r\n";
  return finish(b.encoding, b.title + "最新章节列表", html);
}

Page chapter_page(const Catalogue& catalogue, const Book& b, int n) {
  const uint64_t seed = catalogue.seed();
  const std::string title = escape_html(chapter_title(seed, b, n));
  // Keyed by seed, book id, chapter number and a fixed fourth key, so each chapter gets its own
  // markup draws.
  Rng rng(hash_keys({seed, static_cast<uint64_t>(b.id), static_cast<uint64_t>(n), 0xDEC0}));
  const std::vector<std::string> paragraphs = chapter_paragraphs(seed, b, n);
  // The missing-body chapter gets a placeholder sentence and, in family A, no <!--go--> and
  // <!--over--> markers.
  const bool missing = n == b.missing_body_chapter;
  std::string html;
  if (b.family() == Family::a) {
    html = "</head>\r\n<body>\r\n<div class=\"bookname\"><h1>" + title + "</h1></div>\r\n";
    html += "<div id=\"content\">";
    html += missing ? "本章内容正在整理中。" : "<!--go-->" + family_a_body(paragraphs, rng) + "<!--over-->";
    html += "</div>\r\n";
  } else {
    html = "<script type=\"text/javascript\" src=\"/js/common.js\"></script>\r\n</head>\r\n<body>\r\n"
           "<div class=\"bookname\"><h1>" + title + "</h1></div>\r\n";
    // With content_tag_spellings the decoy divs come first, then the spelling chosen for chapter
    // n.
    html += b.content_tag_spellings ? content_decoys + content_tag_spelling(n) : "<div id=\"content\">";
    html += missing ? "本章内容正在整理中。" : family_b_body(paragraphs, rng);
    const std::string bottom = "<script type=\"text/javascript\">chapter_bottom();</script>";
    // With script_after_content the container closes before the bottom script; otherwise the
    // script sits inside the container.
    html += b.script_after_content ? "\r\n</div>\r\n" + bottom + "\r\n" : "\r\n" + bottom + "</div>\r\n";
  }
  // The first chapter's previous link and the last chapter's next link both lead to the book page.
  html += "<div class=\"bottem\"><a href=\"" + (n > 1 ? b.chapter_href(n - 1) : b.book_path()) +
          "\">上一章</a> <a href=\"" + b.book_path() + "\">目录</a> <a href=\"" +
          (n < b.chapters ? b.chapter_href(n + 1) : b.book_path()) + "\">下一章</a></div>\r\n";
  html += "</body>\r\n</html>\r\n";
  return finish(b.encoding, title + "_" + b.title, html);
}

namespace {

// The site's own frame around a page: family B's head loads its script, as on its chapter pages.
std::string site_head(const Book& b) {
  return b.family() == Family::b
             ? "<script type=\"text/javascript\" src=\"/js/common.js\"></script>\r\n</head>\r\n"
               "<body>\r\n"
             : "</head>\r\n<body>\r\n";
}

const char* const rate_notice_text = "访问过于频繁，请稍后再试！";

const char* const site_footer =
    "<div class=\"footer\">本站所有小说均来自网友上传，仅供试读。<br/>"
    "如有侵权请来信告知。</div>\r\n<script type=\"text/javascript\">footer();</script>\r\n";

}  // namespace

Page not_chapter_page(const Catalogue& catalogue, const Book& b, int n, NotChapter kind) {
  const std::string title = escape_html(chapter_title(catalogue.seed(), b, n));
  std::string html = site_head(b);
  // Kept for login_wall, empty_text and notice_in_page; anti_bot and rate_notice replace it.
  std::string page_title = title + "_" + b.title;
  switch (kind) {
    case NotChapter::anti_bot:
      page_title = "安全验证";
      // Its box is marked data-id="content", which is no id.
      html += "<div class=\"verify\" data-id=\"content\"><h2>本次访问需要验证您的浏览器</h2><br/>"
              "请稍候，验证通过后将自动跳转……<br/><noscript>请开启JavaScript后刷新本页。</noscript>"
              "\r\n<script type=\"text/javascript\">verify_browser();</script></div>\r\n";
      break;
    case NotChapter::rate_notice:
      page_title = "提示";
      html += "<div class=\"notice\">访问过于频繁，请稍后再试<br/>三秒后自动返回上一页。</div>\r\n"
              "<script type=\"text/javascript\">setTimeout(function(){history.back();},3000);"
              "</script>\r\n";
      break;
    case NotChapter::login_wall:
      html += "<div class=\"bookname\"><h1>" + title + "</h1></div>\r\n"
              "<div class=\"login\"><form action=\"/login.php\" method=\"post\">"
              "本章为VIP章节，请登录后阅读<br/>用户名：<input type=\"text\" name=\"username\"><br/>"
              "密　码：<input type=\"password\" name=\"password\"><br/>"
              "<input type=\"submit\" value=\"登录\"></form></div>\r\n"
              "<script type=\"text/javascript\">login_box();</script>\r\n";
      break;
    // Returns at once without the head, footer or finish, as a redirect to the site's root.
    case NotChapter::to_home: {
      Page page;
      page.status = 302;
      page.content_type = "text/html";
      page.location = "http://" + b.host() + "/";
      page.body = "<html><body>302 Found</body></html>\r\n";
      return page;
    }
    // A normal container with only an indent and line breaks in the family's markup, and no text.
    case NotChapter::empty_text:
      html += "<div class=\"bookname\"><h1>" + title + "</h1></div>\r\n<div id=\"content\">";
      html += b.family() == Family::a
                  ? std::string("<!--go--><p>") + nbsp4 + "<br/>\r\n</p><!--over-->"
                  : std::string("<br/><br/>") + nbsp4 +
                        "<br/>\r\n<script type=\"text/javascript\">chapter_bottom();</script>";
      html += "</div>\r\n";
      break;
    // The rate notice sits where the chapter text would, inside the family's usual markers.
    case NotChapter::notice_in_page:
      html += "<div class=\"bookname\"><h1>" + title + "</h1></div>\r\n<div id=\"content\">";
      html += b.family() == Family::a
                  ? std::string("<!--go-->") + rate_notice_text + "<!--over-->"
                  : std::string("<br/><br/>") + nbsp4 + rate_notice_text +
                        "<br/>\r\n<script type=\"text/javascript\">chapter_bottom();</script>";
      html += "</div>\r\n";
      break;
  }
  html += site_footer;
  html += "</body>\r\n</html>\r\n";
  return finish(b.encoding, page_title, html);
}

Page home_page(const Catalogue& catalogue, const std::string& host) {
  const Book* any = nullptr;
  std::string html;
  int listed = 0;
  for (const Book& b : catalogue.books()) {
    // Lists only books on the requested host; the first one found sets the site head, and the
    // listing stops after ten.
    if (b.host() != host) continue;
    if (!any) {
      any = &b;
      html = site_head(b) + "<div class=\"hot\"><h2>最近更新</h2>";
    }
    html += "<br/><a href=\"" + b.book_path() + "\">" + escape_html(b.title) + "</a>";
    if (++listed == 10) break;
  }
  // A host with no books gets the 404 page.
  if (!any) return not_found_page();
  html += "</div>\r\n";
  html += site_footer;
  html += "</body>\r\n</html>\r\n";
  // In the site's usual encoding; a few of its books are UTF-8, its own pages are not.
  return finish(Encoding::gbk, "首页", html);
}

Page not_found_page() {
  Page page;
  page.status = 404;
  page.content_type = "text/html";
  page.body = "<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>\r\n";
  return page;
}

// Builds count anchors numbered from 1, each with a cover from cover_prefix plus k, a book link, a
// title, an intro, an author and a latest link, and returns bare HTML without finish. A count of 0
// or less gives only the frame, and an empty title gives "Book k".
std::string minimal_results_page(int count, const std::string& cover_prefix,
                                 const std::string& title) {
  std::string html = "<html><head><title>hits</title></head><body>\r\n";
  for (int k = 1; k <= count; ++k) {
    const std::string n = std::to_string(k);
    html += "<a style=\"width:110px;height:150px;\"> <img src=\"" + cover_prefix + n +
            ".jpg\" href=\"http://www.inkpond.test/hostile/" + n + "/\" title=\"" +
            (title.empty() ? "Book " + n : title) + "\"><p class=\"result-game-item-desc\">intro " +
            n + "</p> <span> author " + n + " </span> <a target=\"_blank\">latest " + n +
            "</a></a>\r\n";
  }
  html += "</body></html>\r\n";
  return html;
}

}  // namespace demo
