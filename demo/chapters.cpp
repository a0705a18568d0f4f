#include "demo/chapters.h"

#include "demo/gbk.h"
#include "demo/random.h"
#include "demo/words.h"

namespace demo {

std::string chapter_title(uint64_t seed, const Book& book, int n) {
  Rng rng(hash_keys({seed, static_cast<uint64_t>(book.id), static_cast<uint64_t>(n), 0xC7}));
  return "第" + std::to_string(n) + "章 " + words::chapter_phrase(rng);
}

std::string latest_chapter_title(uint64_t seed, const Book& book) {
  return book.chapters > 0 ? chapter_title(seed, book, book.chapters) : "暂无章节";
}

std::vector<std::string> chapter_paragraphs(uint64_t seed, const Book& book, int n) {
  Rng rng(hash_keys({seed, static_cast<uint64_t>(book.id), static_cast<uint64_t>(n), 0xB0D7}));
  std::vector<std::string> paragraphs(static_cast<size_t>(rng.range(4, 10)));
  for (std::string& p : paragraphs) p = words::paragraph(rng, book.hero);
  return paragraphs;
}

std::string expected_chapter_text(uint64_t seed, const Book& book, int n) {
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
    file += chapter_title(catalogue.seed(), book, n) + "\r\n\r\n" +
            expected_chapter_text(catalogue.seed(), book, n) + "\r\n\r\n";
  }
  return utf8_to_gbk(file);
}

}  // namespace demo
