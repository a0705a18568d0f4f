// The generated content: GB2312 only, deterministic, the catalogue shapes tests rely on, and
// every chapter of the longest books within the cleaning recipes' limits.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "demo/catalogue.h"
#include "demo/chapters.h"
#include "demo/gbk.h"
#include "demo/pages.h"
#include "demo/words.h"
#include "tests/demo/helpers.h"

namespace {

using namespace demo_test;
namespace featured = demo::featured;

TEST(Content, WordTablesAreGb2312WithoutMarkup) {
  for (const std::string& w : demo::words::all_entries()) {
    EXPECT_EQ(w.find_first_of("<>&\"|"), std::string::npos) << w;
    if (w.empty()) continue;
    std::string gb2312;
    // GB2312 bytes are all 0xA1..0xFE: no trail byte can be taken for ASCII.
    for (unsigned char c : demo::utf8_to_gbk(w)) EXPECT_GE(c, 0xA1) << w;
  }
}

TEST(Content, CatalogueShape) {
  const demo::Catalogue cat(1);
  EXPECT_EQ(cat.books().size(), 6u * 70 * 10);
  std::map<demo::Family, std::set<int>> counts;
  std::map<std::string, int> titles;
  for (const demo::Book& b : cat.books()) {
    counts[b.family()].insert(b.chapters);
    ++titles[b.title];
    EXPECT_FALSE(b.title_gbk.empty());
    EXPECT_EQ(demo::gbk_to_utf8(b.title_gbk), b.title);
  }
  for (int n : {0, 10, 11, 30, 50, 1500, 3000, 4800}) {
    EXPECT_TRUE(counts[demo::Family::a].count(n)) << n;
    EXPECT_TRUE(counts[demo::Family::b].count(n)) << n;
  }
  for (const auto& [title, n] : titles)
    EXPECT_EQ(n, title == cat.find(featured::twin_a)->title ? 2 : 1) << title;
  EXPECT_EQ(cat.find(featured::near_miss_longer)->title, cat.find(featured::near_miss_exact)->title + "外传");
  for (const demo::Genre& g : demo::genres()) {
    std::set<int> ids;
    for (int p = 0; p < 70; ++p)
      for (const demo::Book* b : cat.genre_page(g.code, p)) ids.insert(b->id);
    EXPECT_EQ(ids.size(), 700u);
  }
  EXPECT_TRUE(cat.genre_page(5, 0).empty());
}

// A genre's first page opens with sound books: the featured books flawed on purpose (no
// chapters, a broken cover, a chapter without text) follow the sound featured books, and are
// still listed there to be tried.
TEST(Content, GenrePagesOpenWithSoundBooks) {
  const demo::Catalogue cat(1);
  // Generated books are numbered from 100000 on.
  const auto featured_book = [](const demo::Book* b) { return b->id < 100000; };
  int flawed_listed = 0;
  for (const demo::Genre& g : demo::genres()) {
    SCOPED_TRACE(g.code);
    const auto page = cat.genre_page(g.code, 0);
    ASSERT_FALSE(page.empty());
    EXPECT_FALSE(page.front()->flawed_on_purpose());
    bool flawed_seen = false;
    for (const demo::Book* b : page) {
      if (!featured_book(b)) continue;
      if (b->flawed_on_purpose()) {
        flawed_seen = true;
        ++flawed_listed;
      } else {
        EXPECT_FALSE(flawed_seen) << "sound book " << b->id << " after a flawed one";
      }
    }
  }
  int flawed_featured = 0;
  for (const demo::Book& b : cat.books())
    flawed_featured += featured_book(&b) && b.flawed_on_purpose();
  EXPECT_EQ(flawed_listed, flawed_featured);
  for (int id : {featured::a_0, featured::lantern_0, featured::b_0, featured::broken_cover,
                 featured::missing_body_a, featured::missing_body_b})
    EXPECT_TRUE(cat.find(id)->flawed_on_purpose()) << id;
  EXPECT_FALSE(cat.find(featured::a_30)->flawed_on_purpose());
}

TEST(Content, SameSeedSameContentOtherSeedOtherContent) {
  const demo::Catalogue one(1), again(1), other(2);
  const demo::Book& b1 = *one.find(featured::a_30);
  EXPECT_EQ(b1.title, again.find(featured::a_30)->title);
  EXPECT_EQ(demo::book_page(one, b1).body, demo::book_page(again, b1).body);
  EXPECT_EQ(demo::chapter_page(one, b1, 7).body, demo::chapter_page(again, b1, 7).body);
  EXPECT_NE(b1.title, other.find(featured::a_30)->title);
}

// Chapters all along the longest book of each family, rendered in-process, clean to their text:
// no chapter outgrows the recipes' replacement limits.
TEST(Content, ChaptersOfTheLongestBooksCleanToTheirText) {
  const demo::Catalogue cat(1);
  for (int id : {featured::a_4800, featured::b_4800}) {
    const demo::Book& b = *cat.find(id);
    for (int n = 1; n <= b.chapters; n += n < 100 ? 1 : 37) {
      const std::string page = demo::chapter_page(cat, b, n).body;
      const std::string cleaned = b.family() == demo::Family::a ? clean_family_a(page) : clean_family_b(page);
      ASSERT_EQ(cleaned, gbk(demo::expected_chapter_text(cat.seed(), b, n))) << id << " chapter " << n;
    }
  }
}

}  // namespace
