#pragma once
// The books the demo sites serve: a fixed set of featured books with the shapes tests need (chapter
// counts, encodings, twin and near-miss titles, page quirks) and, per genre, enough generated books
// to fill 70 result pages of 10 hits. Everything is a pure function of the seed.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace demo {

enum class Site { inkpond, inkpond_mirror, lanternreads, bamboonovel };
enum class Family { a, b };
enum class Encoding { gbk, utf8_header, utf8_meta, utf8_both };
enum class CoverKind { jpeg, png, broken };

struct Genre {
  int code;              // the program's genre code
  const char* caption;   // button caption, UTF-8
  const char* name;      // the genre name the service filters on, UTF-8
  const char* encoded;   // the encoded genre text that ends the filter
};
const std::array<Genre, 6>& genres();
const Genre* find_genre(int code);

inline constexpr int genre_pages = 70;
inline constexpr int hits_per_page = 10;

struct Book {
  int id = 0;
  std::string title;      // UTF-8
  std::string title_gbk;
  std::string author;     // UTF-8, as the result pages show it
  std::string hero;       // the main character, UTF-8
  std::string intro;      // UTF-8, without highlight tags
  Site site = Site::inkpond;
  int chapters = 0;
  Encoding encoding = Encoding::gbk;
  CoverKind cover = CoverKind::jpeg;
  int genre = 1;
  bool list_bare_lf = false;     // family A: a bare LF, not CR LF, follows the chapter-list marker
  int missing_body_chapter = 0;  // that chapter's page has no body markers (0: none)
  bool first_on_b = false;       // endpoint B ranks this book before exact-title hits
  bool marked_titles = false;    // the chapter list writes titles 3 and 4 with references and tags
  // Family B: the chapter page's chapter_bottom() script follows the text container's </div>
  // instead of standing inside it.
  bool script_after_content = false;
  // Family B: chapter n spells its container tag the n-th way an HTML page may (spaces around
  // "=", single or no quotes, capitals, other attributes first), after decoy divs whose
  // data-id is "content" or whose id is "content2".
  bool content_tag_spellings = false;

  Family family() const { return site == Site::bamboonovel ? Family::b : Family::a; }
  // A book made to go wrong: no chapters, a cover that is no image, or a chapter without text.
  bool flawed_on_purpose() const {
    return chapters == 0 || cover == CoverKind::broken || missing_body_chapter != 0;
  }
  bool utf8() const { return encoding != Encoding::gbk; }
  std::string host() const;
  std::string book_path() const;               // "/book/ID/", "/ID/" or "/b/ID/"
  std::string book_url() const;                // "http://" + host + book_path
  std::string chapter_href(int n) const;       // the href the chapter list holds
  std::string chapter_url(int n) const;        // the address the program builds from it
  std::string cover_url() const;
};

// Ids of the featured books.
namespace featured {
// Family A on read.inkpond.test, by chapter count; then the three UTF-8 declarations.
inline constexpr int a_0 = 1001, a_10 = 1002, a_11 = 1003, a_30 = 1004, a_50 = 1005,
                     a_1500 = 1006, a_3000 = 1007, a_4800 = 1008;
inline constexpr int a_utf8_header = 1009, a_utf8_meta = 1010, a_utf8_both = 1011;
inline constexpr int mirror_15 = 1101, mirror_utf8_both = 1102;  // read.inkpond-mirror.test
// book.lanternreads.test (pages carry the latest-chapter link).
inline constexpr int lantern_10 = 1201, lantern_11 = 1202, lantern_0 = 1203,
                     lantern_utf8_meta = 1204, lantern_50 = 1205;
// Family B on www.bamboonovel.test.
inline constexpr int b_0 = 2001, b_10 = 2002, b_11 = 2003, b_30 = 2004, b_50 = 2005,
                     b_1500 = 2006, b_3000 = 2007, b_4800 = 2008;
inline constexpr int b_utf8_header = 2009, b_utf8_meta = 2010, b_utf8_both = 2011;
// Search cases: two books of one title (A and B); a near miss "X外传" that endpoint B ranks
// before "X"; two titles that differ only in ASCII letter case.
inline constexpr int twin_a = 1301, twin_b = 2301;
inline constexpr int near_miss_longer = 1302, near_miss_exact = 2302;
inline constexpr int case_lower = 1303, case_upper = 1304;
// Page quirks.
inline constexpr int odd_title = 1305;        // title holds ':' and '/'
inline constexpr int bare_lf_list = 1306;     // family A list marker followed by LF only
inline constexpr int broken_cover = 1307;     // cover bytes are no image
inline constexpr int missing_body_a = 1308;   // chapter 5 has no body markers
inline constexpr int author_prefixed = 1309;  // author text already begins with "作者："
inline constexpr int missing_body_b = 2308;   // chapter 3 has no body markers
// Chapter lists whose titles 3 and 4 carry character references and tags (marked_titles).
inline constexpr int marked_titles_a = 1310, marked_titles_b = 2310;
// Family B chapter pages laid out otherwise: the script after the container; the container's
// tag spelled in every way HTML allows.
inline constexpr int moved_script_b = 2311, content_spellings_b = 2312;
}  // namespace featured

class Catalogue {
 public:
  explicit Catalogue(uint64_t seed);

  uint64_t seed() const { return seed_; }
  const std::vector<Book>& books() const { return books_; }
  const Book* find(int id) const;
  // The hits of a keyword endpoint ('A' or 'B') for a GBK keyword, in page order, at most 10:
  // books whose title holds the keyword, ASCII letters compared ignoring case. Endpoint A lists
  // them in catalogue order; endpoint B puts first_on_b books first, then exact titles.
  std::vector<const Book*> search_hits(char endpoint, std::string_view keyword_gbk) const;
  // The 10 books of a genre result page (0-based page); empty outside 0..69 or for no genre.
  // A genre lists its featured books first, those flawed on purpose after the sound ones, so
  // that the first hits a newcomer sees download cleanly.
  std::vector<const Book*> genre_page(int code, int page) const;

 private:
  uint64_t seed_;
  std::vector<Book> books_;  // featured first (by id), then the generated books by genre
  std::array<std::vector<size_t>, 6> genre_books_;
  std::unordered_map<int, size_t> by_id_;
};

}  // namespace demo
