/*
 * Builds the demo catalogue from one seed. A table of featured specs becomes books with fixed ids,
 * sites, chapter counts and quirks, and each genre is then padded with generated books until it
 * holds 70 pages of 10 hits. Every title passes through one registry that compares ASCII-folded
 * titles, so only the deliberate twins and case variants collide. Books live in one vector, and
 * the per-genre lists and the id map hold indexes into it. The search and genre-page queries read
 * these only after the constructor has finished.
 */
#include "demo/catalogue.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "app/settings/site_settings.h"
#include "demo/gbk.h"
#include "demo/random.h"
#include "demo/words.h"

namespace demo {
namespace {

namespace st = app::settings;

// One featured book's fixed shape; the constructor adds genre, cover, title and texts.
struct FeaturedSpec {
  int id;
  Site site;
  int chapters;
  Encoding encoding;
};

// Row order matters: the constructor hands out genres round-robin in this order, so reordering or
// inserting a row changes which genre each featured book falls in.
constexpr FeaturedSpec featured_specs[] = {
    {featured::a_0, Site::inkpond, 0, Encoding::gbk},
    {featured::a_10, Site::inkpond, 10, Encoding::gbk},
    {featured::a_11, Site::inkpond, 11, Encoding::gbk},
    {featured::a_30, Site::inkpond, 30, Encoding::gbk},
    {featured::a_50, Site::inkpond, 50, Encoding::gbk},
    {featured::a_1500, Site::inkpond, 1500, Encoding::gbk},
    {featured::a_3000, Site::inkpond, 3000, Encoding::gbk},
    {featured::a_4800, Site::inkpond, 4800, Encoding::gbk},
    {featured::a_utf8_header, Site::inkpond, 12, Encoding::utf8_header},
    {featured::a_utf8_meta, Site::inkpond, 20, Encoding::utf8_meta},
    {featured::a_utf8_both, Site::inkpond, 25, Encoding::utf8_both},
    {featured::mirror_15, Site::inkpond_mirror, 15, Encoding::gbk},
    {featured::mirror_utf8_both, Site::inkpond_mirror, 40, Encoding::utf8_both},
    {featured::lantern_10, Site::lanternreads, 10, Encoding::gbk},
    {featured::lantern_11, Site::lanternreads, 11, Encoding::gbk},
    {featured::lantern_0, Site::lanternreads, 0, Encoding::gbk},
    {featured::lantern_utf8_meta, Site::lanternreads, 30, Encoding::utf8_meta},
    {featured::lantern_50, Site::lanternreads, 50, Encoding::gbk},
    {featured::twin_a, Site::inkpond, 16, Encoding::gbk},
    {featured::near_miss_longer, Site::inkpond, 14, Encoding::gbk},
    {featured::case_lower, Site::inkpond, 13, Encoding::gbk},
    {featured::case_upper, Site::lanternreads, 13, Encoding::gbk},
    {featured::odd_title, Site::inkpond, 10, Encoding::gbk},
    {featured::bare_lf_list, Site::inkpond, 12, Encoding::gbk},
    {featured::broken_cover, Site::inkpond, 10, Encoding::gbk},
    {featured::missing_body_a, Site::inkpond, 10, Encoding::gbk},
    {featured::author_prefixed, Site::lanternreads, 10, Encoding::gbk},
    {featured::b_0, Site::bamboonovel, 0, Encoding::gbk},
    {featured::b_10, Site::bamboonovel, 10, Encoding::gbk},
    {featured::b_11, Site::bamboonovel, 11, Encoding::gbk},
    {featured::b_30, Site::bamboonovel, 30, Encoding::gbk},
    {featured::b_50, Site::bamboonovel, 50, Encoding::gbk},
    {featured::b_1500, Site::bamboonovel, 1500, Encoding::gbk},
    {featured::b_3000, Site::bamboonovel, 3000, Encoding::gbk},
    {featured::b_4800, Site::bamboonovel, 4800, Encoding::gbk},
    {featured::b_utf8_header, Site::bamboonovel, 12, Encoding::utf8_header},
    {featured::b_utf8_meta, Site::bamboonovel, 20, Encoding::utf8_meta},
    {featured::b_utf8_both, Site::bamboonovel, 25, Encoding::utf8_both},
    {featured::twin_b, Site::bamboonovel, 18, Encoding::gbk},
    {featured::near_miss_exact, Site::bamboonovel, 15, Encoding::gbk},
    {featured::missing_body_b, Site::bamboonovel, 10, Encoding::gbk},
    {featured::marked_titles_a, Site::inkpond, 10, Encoding::gbk},
    {featured::marked_titles_b, Site::bamboonovel, 10, Encoding::utf8_both},
    {featured::moved_script_b, Site::bamboonovel, 30, Encoding::gbk},
    {featured::content_spellings_b, Site::bamboonovel, 12, Encoding::utf8_both},
};

// Lowers only the bytes A to Z; bytes of 0x80 and above, such as parts of GBK or UTF-8 characters,
// pass unchanged.
std::string fold_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether `keyword` stands in `title` at a character boundary, ASCII letters folded.
bool holds_keyword(std::string_view title, std::string_view keyword) {
  // An empty keyword never matches, and neither does one longer than the title.
  if (keyword.empty() || keyword.size() > title.size()) return false;
  const std::string t = fold_ascii(title), k = fold_ascii(keyword);
  // A match is tried only where a character starts. A byte of 0x80 or more is taken as a GBK lead
  // byte and skipped together with its trail byte, so a keyword cannot match from the middle of a
  // two-byte character.
  for (size_t i = 0; i + k.size() <= t.size();) {
    if (t.compare(i, k.size(), k) == 0) return true;
    i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
  }
  return false;
}

// Keeps the titles handed out so far, folded with fold_ascii, so titles that differ only in ASCII
// case count as one.
class TitleRegistry {
 public:
  bool free(const std::string& title) const { return !used_.count(fold_ascii(title)); }
  void take(const std::string& title) { used_.insert(fold_ascii(title)); }
  // A fresh generated title; `decorate` turns a base title into the one tested and taken.
  template <class Decorate>
  std::string fresh(uint64_t seed, int id, Decorate decorate) {
    // Each attempt reseeds from seed, id and attempt number, so one catalogue seed always yields
    // the same titles; drawing goes on until decorate accepts. Decorate gets the base by reference
    // and may rewrite it, and the rewritten string is what comes back.
    for (uint64_t attempt = 0;; ++attempt) {
      Rng rng(hash_keys({seed, static_cast<uint64_t>(id), 0x7171, attempt}));
      std::string base = words::book_title(rng);
      if (decorate(base)) return base;
    }
  }

 private:
  std::set<std::string> used_;
};

void fill_texts(Book& book, uint64_t seed) {
  // Keyed by book id, so a book's texts do not depend on how many books came before it. The draw
  // order author, hero, intro fixes which name becomes which, and the title must already be set
  // because intro and title_gbk read it.
  Rng rng(hash_keys({seed, static_cast<uint64_t>(book.id), 0xA07}));
  book.author = words::person_name(rng);
  book.hero = words::person_name(rng);
  book.intro = words::introduction(rng, book.title, book.hero);
  book.title_gbk = utf8_to_gbk(book.title);
}

}  // namespace

const std::array<Genre, 6>& genres() {
  // Codes run 1, 2, 3, 4, 6, 7 with no 5, so a code is no index into this table; find_genre and
  // the constructor search by code.
  static const std::array<Genre, 6> table = {{
      {1, "玄幻魔法", "玄幻奇幻",
       "%25E7%258E%2584%25E5%25B9%25BB%25E5%25A5%2587%25E5%25B9%25BB"},
      {2, "武侠仙侠", "武侠仙侠",
       "%25E6%25AD%25A6%25E4%25BE%25A0%25E4%25BB%2599%25E4%25BE%25A0"},
      {3, "都市言情", "都市言情",
       "%25E9%2583%25BD%25E5%25B8%2582%25E8%25A8%2580%25E6%2583%2585"},
      {4, "历史军事", "历史军事",
       "%25E5%258E%2586%25E5%258F%25B2%25E5%2586%259B%25E4%25BA%258B"},
      {6, "网游动漫", "网游竞技",
       "%25E7%25BD%2591%25E6%25B8%25B8%25E7%25AB%259E%25E6%258A%2580"},
      {7, "科幻末日", "科幻灵异",
       "%25E7%25A7%2591%25E5%25B9%25BB%25E7%2581%25B5%25E5%25BC%2582"},
  }};
  return table;
}

// Linear scan; an unknown code such as 5 yields nullptr.
const Genre* find_genre(int code) {
  for (const Genre& g : genres())
    if (g.code == code) return &g;
  return nullptr;
}

std::string Book::host() const {
  switch (site) {
    case Site::inkpond: return "read.inkpond.test";
    case Site::inkpond_mirror: return "read.inkpond-mirror.test";
    // These two sites take their host from the app::settings constants, so it follows them.
    case Site::lanternreads: return st::family_a_substring_2;
    case Site::bamboonovel: return st::family_b_chapter_prefix;
  }
  // Reached only for a Site value outside the four enumerators.
  return {};
}

std::string Book::book_path() const {
  const std::string n = std::to_string(id);
  switch (site) {
    // For id 2002 on bamboonovel this gives "/b/2002/"; inkpond and its mirror share the
    // "/book/ID/" form.
    case Site::lanternreads: return "/" + n + "/";
    case Site::bamboonovel: return "/b/" + n + "/";
    default: return "/book/" + n + "/";
  }
}

std::string Book::book_url() const { return "http://" + host() + book_path(); }

std::string Book::chapter_href(int n) const {
  const std::string file = std::to_string(n) + ".html";
  // Family B lists rooted paths such as "/b/2002/7.html", and family A bare file names such as
  // "7.html", relative to the book page.
  return family() == Family::b ? book_path() + file : file;
}

std::string Book::chapter_url(int n) const {
  return family() == Family::b ? std::string(st::family_b_chapter_prefix) + chapter_href(n)
                               : book_url() + chapter_href(n);
}

std::string Book::cover_url() const {
  // Every site's cover sits on the same image host; a broken cover still gets the ".jpg" name.
  return "http://img.inkpond.test/cover/" + std::to_string(id) +
         (cover == CoverKind::png ? ".png" : ".jpg");
}

Catalogue::Catalogue(uint64_t seed) : seed_(seed) {
  TitleRegistry titles;
  // The special titles are drawn before any ordinary one, so their reservations are in the
  // registry first and no other featured or generated book can draw them.
  std::string twin, near_miss, case_base;
  auto take_plain = [&](std::string& t) {
    if (!titles.free(t)) return false;
    titles.take(t);
    return true;
  };
  // Drawn once and given to both twin_a and twin_b in the loop below.
  twin = titles.fresh(seed, featured::twin_a, take_plain);
  // Reserves both X and X外传, so no other book can equal either; near_miss_longer later gets X外传
  // and near_miss_exact gets X.
  near_miss = titles.fresh(seed, featured::near_miss_exact, [&](std::string& t) {
    if (!titles.free(t) || !titles.free(t + "外传")) return false;
    titles.take(t);
    titles.take(t + "外传");
    return true;
  });
  // Only base + "Online" is reserved. The registry folds case, so this also blocks "ONLINE", which
  // case_upper uses without taking it again.
  case_base = titles.fresh(seed, featured::case_lower, [&](std::string& t) {
    if (!titles.free(t + "Online")) return false;
    titles.take(t + "Online");
    return true;
  });

  int genre_turn = 0;
  for (const FeaturedSpec& spec : featured_specs) {
    Book b;
    b.id = spec.id;
    b.site = spec.site;
    b.chapters = spec.chapters;
    b.encoding = spec.encoding;
    // The first and seventh featured rows get code 1, and the sixth gets code 7.
    b.genre = genres()[static_cast<size_t>(genre_turn++ % 6)].code;
    // Inkpond and its mirror use JPEG and lanternreads PNG. Bamboonovel goes by id parity: b_10
    // (2002) gets PNG and b_11 (2003) JPEG.
    b.cover = spec.site == Site::inkpond || spec.site == Site::inkpond_mirror ? CoverKind::jpeg
              : spec.site == Site::lanternreads                                ? CoverKind::png
              : spec.id % 2                                                    ? CoverKind::jpeg
                                                                               : CoverKind::png;
    switch (spec.id) {
      case featured::twin_a:
      case featured::twin_b: b.title = twin; break;
      case featured::near_miss_longer:
        b.title = near_miss + "外传";
        b.first_on_b = true;
        break;
      case featured::near_miss_exact: b.title = near_miss; break;
      case featured::case_lower: b.title = case_base + "Online"; break;
      case featured::case_upper: b.title = case_base + "ONLINE"; break;
      case featured::odd_title:
        // The suffix is appended inside decorate, so the registry check and the returned title
        // both include it.
        b.title = titles.fresh(seed, spec.id, [&](std::string& t) {
          t += ":上卷/下卷";
          return take_plain(t);
        });
        break;
      default: b.title = titles.fresh(seed, spec.id, take_plain);
    }
    if (spec.id == featured::bare_lf_list) b.list_bare_lf = true;
    // Set after the site rule, so it overrides that rule.
    if (spec.id == featured::broken_cover) b.cover = CoverKind::broken;
    if (spec.id == featured::missing_body_a) b.missing_body_chapter = 5;
    if (spec.id == featured::missing_body_b) b.missing_body_chapter = 3;
    if (spec.id == featured::marked_titles_a || spec.id == featured::marked_titles_b)
      b.marked_titles = true;
    b.script_after_content = spec.id == featured::moved_script_b;
    b.content_tag_spellings = spec.id == featured::content_spellings_b;
    // The title must be final here, because fill_texts converts it and weaves it into the intro.
    fill_texts(b, seed);
    // Applied after fill_texts, which would otherwise overwrite the author.
    if (spec.id == featured::author_prefixed) b.author = "作者：" + b.author;
    books_.push_back(std::move(b));
  }
  // Sorted by id, so the featured part of books_ and the genre lists follow id order whatever the
  // order of the spec table.
  std::sort(books_.begin(), books_.end(), [](const Book& x, const Book& y) { return x.id < y.id; });
  // Two passes: sound books first, then those flawed on purpose, each pass in id order. This gives
  // genre_page the order the header promises.
  for (const bool flawed : {false, true}) {
    for (size_t i = 0; i < books_.size(); ++i) {
      if (books_[i].flawed_on_purpose() != flawed) continue;
      for (size_t g = 0; g < genres().size(); ++g)
        if (genres()[g].code == books_[i].genre) genre_books_[g].push_back(i);
    }
  }

  // Each genre has 700 slots, and the featured books already listed count against them; a genre
  // that holds more simply skips the loop.
  constexpr int per_genre = genre_pages * hits_per_page;
  for (size_t g = 0; g < genres().size(); ++g) {
    const int code = genres()[g].code;
    const int wanted = per_genre - static_cast<int>(genre_books_[g].size());
    for (int j = 0; j < wanted; ++j) {
      Book b;
      // With at most 700 books per genre, code 3 gets ids 103000 to 103699, clear of the other
      // codes' blocks and of the featured ids.
      b.id = 100000 + code * 1000 + j;
      b.genre = code;
      // A separate Rng, keyed by id with a tag other than the one fill_texts uses, picks site,
      // chapters, encoding and cover in that fixed draw order.
      Rng rng(hash_keys({seed, static_cast<uint64_t>(b.id), 0x5173}));
      // Draws up to 35 go to inkpond, up to 45 to the mirror, up to 65 to lanternreads, and the
      // rest to bamboonovel.
      const int site = rng.range(1, 100);
      b.site = site <= 35   ? Site::inkpond
               : site <= 45 ? Site::inkpond_mirror
               : site <= 65 ? Site::lanternreads
                            : Site::bamboonovel;
      b.chapters = rng.range(12, 240);
      // Only the draws 0, 1 and 2 choose a UTF-8 declaration; every other draw gives GBK.
      const int enc = rng.range(0, 17);
      b.encoding = enc == 0 ? Encoding::utf8_header
                   : enc == 1 ? Encoding::utf8_meta
                   : enc == 2 ? Encoding::utf8_both
                              : Encoding::gbk;
      b.cover = rng.chance(50) ? CoverKind::jpeg : CoverKind::png;
      b.title = titles.fresh(seed, b.id, take_plain);
      fill_texts(b, seed);
      // The index is taken before push_back, so it is the new book's own. Indexes rather than
      // pointers are kept because books_ may reallocate while it grows.
      genre_books_[g].push_back(books_.size());
      books_.push_back(std::move(b));
    }
  }
  // Built last, once no book moves again.
  for (size_t i = 0; i < books_.size(); ++i) by_id_[books_[i].id] = i;
}

const Book* Catalogue::find(int id) const {
  auto it = by_id_.find(id);
  // Unknown ids give nullptr.
  return it == by_id_.end() ? nullptr : &books_[it->second];
}

std::vector<const Book*> Catalogue::search_hits(char endpoint, std::string_view keyword) const {
  std::vector<const Book*> hits;
  // Each book is tested against its GBK title in books_ order: featured books by id, then
  // generated ones by genre.
  for (const Book& b : books_)
    if (holds_keyword(b.title_gbk, keyword)) hits.push_back(&b);
  if (endpoint == 'B') {
    // Rank 0 for first_on_b, 1 for a byte-exact title (no case folding here), 2 for the rest.
    // stable_sort keeps catalogue order within a rank, and any endpoint other than 'B' keeps
    // catalogue order throughout.
    auto rank = [&](const Book* b) { return b->first_on_b ? 0 : b->title_gbk == keyword ? 1 : 2; };
    std::stable_sort(hits.begin(), hits.end(),
                     [&](const Book* x, const Book* y) { return rank(x) < rank(y); });
  }
  // Cut to 10 only after ranking, so endpoint B's top ranks are kept.
  if (hits.size() > static_cast<size_t>(hits_per_page)) hits.resize(hits_per_page);
  return hits;
}

std::vector<const Book*> Catalogue::genre_page(int code, int page) const {
  std::vector<const Book*> out;
  // Pages outside 0 to 69 come back empty.
  if (page < 0 || page >= genre_pages) return out;
  for (size_t g = 0; g < genres().size(); ++g) {
    if (genres()[g].code != code) continue;
    const auto& list = genre_books_[g];
    // Page p covers list positions 10p to 10p+9, cut at the end of the list; page 2 gives
    // positions 20 to 29. An unknown code matches no genre and leaves the result empty.
    for (size_t i = static_cast<size_t>(page) * hits_per_page;
         i < list.size() && i < static_cast<size_t>(page + 1) * hits_per_page; ++i)
      out.push_back(&books_[list[i]]);
  }
  return out;
}

}  // namespace demo
