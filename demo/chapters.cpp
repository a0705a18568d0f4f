/*
 * Derives every chapter's text from the seed, the book and the chapter number: the title as read,
 * the title as the chapter list writes it, the paragraphs, and the chapter text and whole-book
 * file the program should produce. Each piece reseeds its own generator, so any chapter can be
 * rebuilt on its own.
 */
#include "demo/chapters.h"

#include "demo/gbk.h"
#include "demo/pages.h"
#include "demo/random.h"
#include "demo/words.h"

namespace demo {

namespace {

std::string chapter_phrase(uint64_t seed, const Book& book, int n) {
  // Keyed by seed, book and chapter, so chapter_title and listed_chapter_title draw the same
  // phrase for a chapter.
  Rng rng(hash_keys({seed, static_cast<uint64_t>(book.id), static_cast<uint64_t>(n), 0xC7}));
  return words::chapter_phrase(rng);
}

}  // namespace

std::string chapter_title(uint64_t seed, const Book& book, int n) {
  const std::string number = "第" + std::to_string(n) + "章 ";
  if (book.marked_titles && n == 3) return number + "风&雨 <上>·" + chapter_phrase(seed, book, n);
  if (book.marked_titles && n == 4) return number + "[VIP]" + chapter_phrase(seed, book, n);
  if (book.marked_titles && n == 5) return number + "1<2 与 3>2·" + chapter_phrase(seed, book, n);
  return number + chapter_phrase(seed, book, n);
}

std::string listed_chapter_title(uint64_t seed, const Book& book, int n) {
  const std::string number = "第" + std::to_string(n) + "章 ";
  // Chapter 3 of a marked book is written with character references and chapter 4 wrapped in tags;
  // other titles pass through escape_html.
  if (book.marked_titles && n == 3)
    return number + "风&amp;雨&nbsp;&lt;上&gt;&#183;" + chapter_phrase(seed, book, n);
  if (book.marked_titles && n == 4)
    return "<b>" + number + "</b><font color=\"red\">[VIP]</font>" + chapter_phrase(seed, book, n);
  // A "<" that starts no tag, written bare as many sites do.
  if (book.marked_titles && n == 5) return chapter_title(seed, book, n);
  return escape_html(chapter_title(seed, book, n));
}

std::string latest_chapter_title(uint64_t seed, const Book& book) {
  // A book without chapters shows a fixed placeholder instead of a chapter 0 title.
  return book.chapters > 0 ? chapter_title(seed, book, book.chapters) : "暂无章节";
}

std::vector<std::string> chapter_paragraphs(uint64_t seed, const Book& book, int n) {
  Rng rng(hash_keys({seed, static_cast<uint64_t>(book.id), static_cast<uint64_t>(n), 0xB0D7}));
  std::vector<std::string> paragraphs(static_cast<size_t>(rng.range(4, 10)));
  for (std::string& p : paragraphs) p = words::paragraph(rng, book.hero);
  return paragraphs;
}

std::string expected_chapter_text(uint64_t seed, const Book& book, int n) {
  // The chapter without body markers is expected to yield no text; a missing_body_chapter of 0
  // never matches, since chapters start at 1.
  if (n == book.missing_body_chapter) return {};
  std::string text;
  for (const std::string& p : chapter_paragraphs(seed, book, n))
    text += book.family() == Family::a ? "\r\n" + p + "\r\n" : "  " + p + "\r\n";
  if (book.family() == Family::b) text += "\r\n";
  return text;
}

std::string expected_book_file(const Catalogue& catalogue, const Book& book) {
  std::string file;
  for (int n = 1; n <= book.chapters; ++n) {
    // Each chapter adds its title, two CR LF, its text and two more CR LF, so a chapter with no
    // text still leaves its title and four CR LF. The whole file is converted to GBK at the end.
    file += chapter_title(catalogue.seed(), book, n) + "\r\n\r\n" +
            expected_chapter_text(catalogue.seed(), book, n) + "\r\n\r\n";
  }
  return utf8_to_gbk(file);
}

}  // namespace demo
