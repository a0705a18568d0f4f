// The search service's pages hold what the result patterns and the title check read.
#include <gtest/gtest.h>

#include "demo/chapters.h"
#include "demo/gbk.h"
#include "demo/pages.h"
#include "tests/demo/helpers.h"
#include "tests/support/network_test.h"

namespace {

using namespace demo_test;
namespace featured = demo::featured;

class SearchPages : public test_support::NetworkTest {
 protected:
  // Search pages are checked only for libcurl success, not for the HTTP status.
  std::string page(const std::string& url) {
    const Fetched f = fetch(url);
    EXPECT_EQ(f.curl_code, 0) << url;
    return program_text(f);
  }
  // The attribute whose presence marks a page that holds a hit with exactly this title.
  std::string title_check(const std::string& keyword) { return "title=\"" + keyword + "\""; }
};

TEST_F(SearchPages, EndpointBFirstHitCarriesAllSixGroups) {
  const struct {
    int id;
    bool first_hit_is_book;  // false: the engine ranks another book first
  } cases[] = {{featured::a_10, true},        {featured::b_30, true},
               {featured::twin_a, true},      {featured::near_miss_exact, false},
               {featured::odd_title, true},   {featured::case_lower, true},
               {featured::author_prefixed, true}};
  for (const auto& c : cases) {
    const demo::Book& book = demo().book(c.id);
    SCOPED_TRACE(book.title);
    const std::string text = page(keyword_url('B', book.title_gbk));
    EXPECT_NE(text.find(title_check(book.title_gbk)), std::string::npos);
    const auto matches = match_all(result_pattern, text);
    // The catalogue's hit list sets both the number of matches and their order.
    const auto hits = demo().catalogue().search_hits('B', book.title_gbk);
    ASSERT_EQ(matches.size(), hits.size());
    ASSERT_FALSE(matches.empty());
    const demo::Book& first = *hits[0];
    EXPECT_EQ(&first == &book, c.first_hit_is_book);
    // The keyword is the UTF-8 title; it is converted to GBK only when compared, as in the <em>
    // highlight check on the intro group.
    const std::string keyword = book.title;
    const uint64_t seed = demo().catalogue().seed();
    const Match expected = {first.cover_url(), first.book_url(), first.title_gbk,
                                  gbk(demo::highlighted_intro(first, keyword)), gbk(first.author),
                                  gbk(demo::latest_chapter_title(seed, first))};
    EXPECT_EQ(matches[0], expected);
    EXPECT_NE(matches[0][3].find(gbk("<em>" + keyword + "</em>")), std::string::npos);
  }
}

// Endpoint A pages are read with the five-group pattern; each hit counts as exact when its title
// group equals the keyword, and as a near miss otherwise.
TEST_F(SearchPages, EndpointAListsExactTitlesAmongNearMisses) {
  const struct {
    int id;
    size_t exact;      // hits whose title equals the keyword
    bool near_miss;    // the page surely holds a hit whose title does not
  } cases[] = {{featured::twin_a, 2, false},
               {featured::near_miss_exact, 1, true},
               {featured::case_lower, 1, true},
               {featured::a_0, 1, false},
               {featured::lantern_utf8_meta, 1, false}};
  for (const auto& c : cases) {
    const demo::Book& book = demo().book(c.id);
    SCOPED_TRACE(book.title);
    const std::string text = page(keyword_url('A', book.title_gbk));
    EXPECT_NE(text.find(title_check(book.title_gbk)), std::string::npos);
    const auto matches = match_all(result_pattern_short, text);
    const auto hits = demo().catalogue().search_hits('A', book.title_gbk);
    ASSERT_EQ(matches.size(), hits.size());
    size_t exact = 0, near_miss = 0;
    for (size_t i = 0; i < matches.size(); ++i) {
      ASSERT_EQ(matches[i].size(), 5u);
      EXPECT_EQ(matches[i][0], hits[i]->cover_url());
      EXPECT_EQ(matches[i][1], hits[i]->book_url());
      EXPECT_EQ(matches[i][2], hits[i]->title_gbk);
      EXPECT_EQ(matches[i][4], gbk(hits[i]->author));
      (matches[i][2] == book.title_gbk ? exact : near_miss)++;
    }
    EXPECT_EQ(exact, c.exact);
    if (c.near_miss) {
      EXPECT_GT(near_miss, 0u);
    }
  }
}

TEST_F(SearchPages, PageWithoutExactTitleLacksTitleCheck) {
  const demo::Book& book = demo().book(featured::near_miss_exact);
  // Four bytes are two two-byte GBK characters, so the prefix is a true start of the title and
  // never a split character.
  const std::string prefix = book.title_gbk.substr(0, 4);  // two characters of a real title
  for (const std::string& keyword : {gbk("并不存在的书"), prefix, std::string("abc")}) {
    for (char endpoint : {'A', 'B'}) {
      const std::string text = page(keyword_url(endpoint, keyword));
      // Pages with no exact title still answer with text.
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.find(title_check(keyword)), std::string::npos) << endpoint;
    }
  }
}

TEST_F(SearchPages, WrongEngineIdFindsNothing) {
  const demo::Book& book = demo().book(featured::a_10);
  std::string url = keyword_url('B', book.title_gbk);
  // Overwrites the first four characters of the engine id that follows "&s=".
  url.replace(url.find("&s=") + 3, 4, "0000");
  EXPECT_EQ(page(url).find(title_check(book.title_gbk)), std::string::npos);
}

// The encoded genre texts as the program holds them.
const struct {
  // Genre code as used by find_genre and Catalogue::genre_page.
  int code;
  const char* name;
  // The name's bytes percent-encoded, then each '%' encoded again as "%25".
  const char* encoded;
} genre_table[] = {
    {1, "玄幻奇幻", "%25E7%258E%2584%25E5%25B9%25BB%25E5%25A5%2587%25E5%25B9%25BB"},
    {2, "武侠仙侠", "%25E6%25AD%25A6%25E4%25BE%25A0%25E4%25BB%2599%25E4%25BE%25A0"},
    {3, "都市言情", "%25E9%2583%25BD%25E5%25B8%2582%25E8%25A8%2580%25E6%2583%2585"},
    {4, "历史军事", "%25E5%258E%2586%25E5%258F%25B2%25E5%2586%259B%25E4%25BA%258B"},
    {6, "网游竞技", "%25E7%25BD%2591%25E6%25B8%25B8%25E7%25AB%259E%25E6%258A%2580"},
    {7, "科幻灵异", "%25E7%25A7%2591%25E5%25B9%25BB%25E7%2581%25B5%25E5%25BC%2582"},
};

TEST(GenreFilter, EncodedTextIsTheGenreNameEncodedTwice) {
  for (const auto& g : genre_table) {
    EXPECT_EQ(demo::percent_decode(demo::percent_decode(g.encoded)), g.name);
    std::string twice;
    // Re-encodes the name once and turns each '%' into "%25", so "%XY" becomes "%25XY"; the result
    // must equal the table text, which find_genre must hold too.
    for (char c : demo::percent_encode_all(g.name)) twice += c == '%' ? "%25" : std::string(1, c);
    EXPECT_EQ(twice, g.encoded);
    const demo::Genre* genre = demo::find_genre(g.code);
    ASSERT_NE(genre, nullptr);
    EXPECT_STREQ(genre->encoded, g.encoded);
  }
}

TEST_F(SearchPages, GenrePagesHoldTenFullHitsOfTheirGenre) {
  const demo::Catalogue& cat = demo().catalogue();
  for (const auto& g : genre_table) {
    // The first, a middle and the last page that the range check below shows to be filled.
    for (int p : {0, 1, 34, 69}) {
      SCOPED_TRACE(std::to_string(g.code) + " page " + std::to_string(p));
      const auto matches = match_all(result_pattern, page(genre_url(p, g.encoded)));
      const auto books = cat.genre_page(g.code, p);
      ASSERT_EQ(matches.size(), 10u);
      ASSERT_EQ(books.size(), 10u);
      for (size_t i = 0; i < matches.size(); ++i) {
        // On genre pages every hit, latest-chapter link included, fills all six groups.
        for (const std::string& group : matches[i]) EXPECT_FALSE(group.empty());
        EXPECT_EQ(matches[i][1], books[i]->book_url());
        EXPECT_EQ(matches[i][2], books[i]->title_gbk);
        EXPECT_EQ(matches[i][3], gbk(books[i]->intro));
        EXPECT_EQ(books[i]->genre, g.code);
      }
    }
  }
}

TEST_F(SearchPages, GenrePagesOutsideTheFilterOrRangeAreEmptyButAnswered) {
  const std::string wrong_genre = "%25E6%25AD%25A6";  // one character only
  // Page 70 lies past the filled range, and the wrong filter names only one character; both pages
  // still answer with text.
  for (const std::string& url : {genre_url(70, genre_table[0].encoded), genre_url(0, wrong_genre)}) {
    const std::string text = page(url);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(match_all(result_pattern, text).empty()) << url;
  }
}

}  // namespace
