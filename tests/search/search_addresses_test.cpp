/*
 * Checks the address builders and text helpers of search_addresses. Every byte of a keyword must
 * be percent-encoded, GBK bytes included. clean_intro must strip a bounded number of lowercase
 * <em> tags. Genre filters and zero-based page numbers must be spliced into the second search
 * host's query.
 */
#include "app/search/search_addresses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/gbk.h"
#include "app/settings/site_settings.h"

namespace {

using app::gbk;
using app::Text;

// Formats each byte as % and two uppercase hex digits, read as unsigned so 0xD6 gives "%D6"; hex
// holds those three characters and the NUL.
Text percent_bytes(const Text& bytes) {
    Text out;
    for (unsigned char byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", byte);
        out += hex;
    }
    return out;
}

TEST(KeywordAddresses, EveryByteOfTheKeywordIsPercentEncoded) {
    EXPECT_EQ(app::keyword_search_address_a("abc"),
              std::string(app::settings::search_host_a) + "/cse/search?q=%61%62%63&click=1&s=" +
                  app::settings::search_engine_id_a + "&nsid=");
    EXPECT_EQ(app::keyword_search_address_b("abc"),
              "http://" + std::string(app::settings::search_host_b) +
                  "/cse/search?q=%61%62%63&click=1&s=" + app::settings::search_engine_id_b +
                  "&nsid=");
}

TEST(KeywordAddresses, TheKeywordGoesOutAsGbk) {
    const Text keyword = gbk(u8"斗破苍穹");
    ASSERT_EQ(keyword.size(), 8u);  // four two-byte characters
    const Text address = app::keyword_search_address_b(keyword);
    // The eight GBK bytes must appear exactly as percent_bytes writes them, between "?q=" and
    // "&click=1".
    EXPECT_NE(address.find("?q=" + percent_bytes(keyword) + "&click=1"), std::string::npos)
        << address;
}

TEST(IntroCleaning, RemovesAtMostTwentyOfEachTagCaseSensitively) {
    struct Case {
        Text intro;
        Text cleaned;
    };
    Text twenty_one_open;
    Text twenty_one_close;
    for (int k = 0; k < 21; ++k) {
        twenty_one_open += "<em>x";
        twenty_one_close += "x</em>";
    }
    // Tags are removed from the left: of 21 opening or 21 closing tags the first 20 go and the
    // last stays. "<EM>" is left alone, and "<em><em>" leaves nothing.
    const Case cases[] = {
        {"a<em>b</em>c", "abc"},
        {twenty_one_open, std::string(20, 'x') + "<em>x"},
        {twenty_one_close, std::string(20, 'x') + "x</em>"},
        {"<EM>b</EM>", "<EM>b</EM>"},
        {"<em><em>", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(app::clean_intro(c.intro), c.cleaned) << c.intro;
}

TEST(IntroCleaning, LeavesGbkTextAlone) {
    // Removing the tags leaves the two-byte GBK characters around them whole.
    const Text intro = gbk(u8"<em>斗破</em>苍穹之<em>旅</em>");
    EXPECT_EQ(app::clean_intro(intro), gbk(u8"斗破苍穹之旅"));
}

TEST(TitleCheck, IsTheKeywordAsATitleAttribute) {
    EXPECT_EQ(app::title_check_text("abc"), "title=\"abc\"");
}

TEST(GenreAddresses, EachGenreHasItsOwnFilter) {
    struct Case {
        int genre;
        const char* encoded;
    };
    const Case cases[] = {
        {app::genre_fantasy, "%25E7%258E%2584%25E5%25B9%25BB%25E5%25A5%2587%25E5%25B9%25BB"},
        {app::genre_wuxia, "%25E6%25AD%25A6%25E4%25BE%25A0%25E4%25BB%2599%25E4%25BE%25A0"},
        {app::genre_urban, "%25E9%2583%25BD%25E5%25B8%2582%25E8%25A8%2580%25E6%2583%2585"},
        {app::genre_history, "%25E5%258E%2586%25E5%258F%25B2%25E5%2586%259B%25E4%25BA%258B"},
        {app::genre_online_games, "%25E7%25BD%2591%25E6%25B8%25B8%25E7%25AB%259E%25E6%258A%2580"},
        {app::genre_scifi, "%25E7%25A7%2591%25E5%25B9%25BB%25E7%2581%25B5%25E5%25BC%2582"},
    };
    for (const Case& c : cases) {
        // Each filter is "&s=", the second engine id and a fixed prefix, then that genre's text
        // percent-encoded twice, so every % shows as %25. Numbers that are not genres give an
        // empty filter.
        EXPECT_EQ(app::category_filter_for(c.genre),
                  "&s=" + std::string(app::settings::search_engine_id_b) +
                      "&flt=genre%3Dgenre%253A" + c.encoded)
            << c.genre;
    }
    EXPECT_EQ(app::category_filter_for(5), "");
    EXPECT_EQ(app::category_filter_for(0), "");
}

TEST(GenreAddresses, ThePageNumberGoesOutZeroBased) {
    const Text base = "http://" + std::string(app::settings::search_host_b) + "/cse/search?q=&p=";
    // The page number is read from its leading digits and sent less one: "1" gives 0, "70" gives
    // 69, "12abc" gives 11. The filter is appended as given.
    EXPECT_EQ(app::result_page_address("1", "&f"), base + "0&f");
    EXPECT_EQ(app::result_page_address("70", "&f"), base + "69&f");
    EXPECT_EQ(app::result_page_address("12abc", ""), base + "11");
}

}  // namespace
