/*
 * Tests keyword search from the search page. Each test types a keyword, searches the demo sites'
 * two endpoints A and B, and checks the result set, list, page state, tab, messages and the exact
 * addresses requested. The helpers copy the result set's parallel vectors under result_set_lock.
 * The cases cover trimming of half- and full-width spaces, GBK percent encoding, exact-title
 * filtering on endpoint B, removal of highlight tags, and an empty endpoint being fetched three
 * times before it counts as finished.
 */
#include "app/search/keyword_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/search/navigation.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "app/settings/site_settings.h"
#include "demo/catalogue.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;
using app::TabPage;
namespace featured = demo::featured;

class KeywordSearchTest : public SearchPageTest {
  protected:
    std::vector<app::Text> latest_chapters() const {
        // The copy is taken under the lock because result workers may still be appending.
        std::lock_guard lock(app::result_set_lock);
        return app::result_latest_chapters;
    }
    std::vector<app::Text> intros() const {
        std::lock_guard lock(app::result_set_lock);
        return app::result_intros;
    }
    // The book addresses of endpoint A's results (latest chapter "——"), in result order.
    std::vector<app::Text> endpoint_a_books() const {
        const auto urls = book_urls();
        const auto latest = latest_chapters();
        std::vector<app::Text> books;
        for (std::size_t k = 0; k < urls.size(); ++k) {
            // Pairs each book address with the latest chapter at the same index, keeping result
            // order.
            if (latest[k] == gbk(u8"——")) books.push_back(urls[k]);
        }
        return books;
    }
};

TEST_F(KeywordSearchTest, TwoHitsOnAAndOneOnBGiveThreeItems) {
    const demo::Book& twin_a = sites().book(featured::twin_a);
    const demo::Book& twin_b = sites().book(featured::twin_b);
    // Made visible first so the test can see the search hide it.
    w().page_number->setVisible(true);
    search_for(twin_a.title_gbk);

    EXPECT_EQ(state(), PageState::search_results_shown);
    EXPECT_EQ(current_tab(), page(TabPage::tab_results));
    // Three items: endpoint A finds both twin books, and endpoint B finds one.
    ASSERT_TRUE(wait_for_items(3));
    EXPECT_EQ(titles(), std::vector<app::Text>(3, twin_a.title_gbk));
    EXPECT_EQ(endpoint_a_books(), (std::vector<app::Text>{twin_a.book_url(), twin_b.book_url()}))
        << "endpoint A keeps its hits in match order";
    EXPECT_FALSE(w().previous_page->isVisible());
    EXPECT_FALSE(w().page_number->isVisible());
    EXPECT_FALSE(w().next_page->isVisible());
    EXPECT_TRUE(messages().empty());
    for (int item = 1; item <= 3; ++item) {
        EXPECT_EQ(w().results->partText(item, 2), twin_a.title_gbk);
        // The author part of every item starts with the author prefix.
        EXPECT_EQ(w().results->partText(item, 3).rfind(gbk(u8"作者："), 0), 0u);
    }
}

TEST_F(KeywordSearchTest, AKeywordFoundNowhereBringsBackTheSearchPage) {
    search_for("zzqqxx");
    // The message comes after the page switches back, so the test waits for it rather than
    // checking at once.
    ASSERT_TRUE(wait_until([&] { return !messages().empty(); }));  // shown after the page
    EXPECT_EQ(state(), PageState::idle);
    EXPECT_EQ(current_tab(), page(TabPage::tab_search));
    EXPECT_EQ(messages(), std::vector<std::string>{gbk(u8"没有搜到此书，换个姿势试试")});
    EXPECT_EQ(app::result_count(), 0);
    app::handle_side_search_hover();
    EXPECT_EQ(current_tab(), page(TabPage::tab_search));
}

// The preset result, visible page number, tab and state let the test show that a refused search
// changes none of them.
TEST_F(KeywordSearchTest, AnEmptyBoxIsRefusedAndChangesNothing) {
    ASSERT_TRUE(app::append_result({"c", "b", "t", "i", "a", "l"}));
    w().page_number->setVisible(true);
    w().tabs->setCurrentPage(page(TabPage::tab_search));
    app::set_page_state(PageState::category_results_shown);
    w().keyword_box->setText("");

    app::handle_search_button_click();
    EXPECT_EQ(messages(), std::vector<std::string>{gbk(u8"搜索内容不能空")});
    EXPECT_TRUE(w().page_number->isVisible());
    EXPECT_EQ(app::result_count(), 1);
    EXPECT_EQ(current_tab(), page(TabPage::tab_search));
    EXPECT_EQ(state(), PageState::category_results_shown);
    // A refused keyword sends no request at all.
    EXPECT_TRUE(sites().requested().empty());
}

TEST_F(KeywordSearchTest, SpacesAroundTheKeywordAreDroppedAndSpacesAloneAreEmpty) {
    const app::Text title = sites().book(featured::case_lower).title_gbk;
    const app::Text full = "\xA1\xA1";            // a full-width space
    const app::Text ah = "\xB0\xA1";              // a character whose second byte is A1
    const app::Text inner = "zz " + full + "qq";  // found nowhere
    struct Case {
        const char* name;
        app::Text typed;
        app::Text searched;  // empty: refused
    };
    const Case cases[] = {
        {"a half-width space after", title + " ", title},
        {"a full-width space before", full + title, title},
        {"both kinds at both ends", " " + full + " " + title + full + "  ", title},
        {"half-width spaces alone", "   ", ""},
        {"full-width spaces alone", full + " " + full, ""},
        {"spaces inside stay", " " + inner + full, inner},
        {"a character ending in A1 before a full-width space", ah + full + " ", ah},
    };
    // Requests and dialog hooks are reset for each case, so counts and messages belong to that
    // case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sites().forget_requests();
        platform::gui::reset_dialog_hooks();
        platform::gui::record_message_boxes(true);
        // An empty expected keyword marks a case that must be refused, with the empty-keyword
        // message and no request.
        if (c.searched.empty()) {
            w().keyword_box->setText(c.typed);
            app::handle_search_button_click();
            EXPECT_EQ(messages(), std::vector<std::string>{gbk(u8"搜索内容不能空")});
            EXPECT_TRUE(sites().requested().empty());
            continue;
        }
        search_for(c.typed);
        // Each endpoint is asked once, with the trimmed keyword in its address.
        EXPECT_EQ(sites().count_requests(app::keyword_search_address_a(c.searched)), 1);
        EXPECT_EQ(sites().count_requests(app::keyword_search_address_b(c.searched)), 1);
        if (c.searched == title) {
            EXPECT_EQ(state(), PageState::search_results_shown);
            EXPECT_EQ(titles(), std::vector<app::Text>(2, title));
        } else {
            ASSERT_TRUE(wait_until([&] { return !messages().empty(); }));
            EXPECT_EQ(messages(), std::vector<std::string>{gbk(u8"没有搜到此书，换个姿势试试")});
        }
        // The box keeps what was typed, including its spaces.
        EXPECT_EQ(w().keyword_box->text(), c.typed) << "the box keeps what was typed";
    }
}

TEST_F(KeywordSearchTest, TheKeywordGoesOutAsGbkPercentEncoding) {
    const app::Text keyword = sites().book(featured::twin_a).title_gbk;
    search_for(keyword);
    app::Text encoded;
    for (unsigned char byte : keyword) {
        char hex[4];
        // Each byte becomes a percent sign and two upper-case hex digits, so a byte 0xB0 gives
        // "%B0". Every byte is encoded, including ASCII ones.
        std::snprintf(hex, sizeof hex, "%%%02X", byte);
        encoded += hex;
    }
    const auto requested = sites().requested();
    const auto sent = [&](const std::string& prefix) {
        // Counts exact matches: the prefix, the encoded keyword, the engine id chosen by host, and
        // an empty nsid.
        return std::count(
            requested.begin(), requested.end(),
            prefix + encoded + "&click=1&s=" +
                (prefix.find("inkpond") != std::string::npos ? app::settings::search_engine_id_a
                                                             : app::settings::search_engine_id_b) +
                "&nsid=");
    };
    EXPECT_EQ(sent("search.inkpond.test/cse/search?q="), 1);
    EXPECT_EQ(sent("cse.sitesearch.test/cse/search?q="), 1);
}

TEST_F(KeywordSearchTest, EndpointBNeverShowsAnotherBookUnderTheKeyword) {
    // Endpoint B ranks "X外传" before "X" itself.
    const demo::Book& exact = sites().book(featured::near_miss_exact);
    const demo::Book& longer = sites().book(featured::near_miss_longer);
    search_for(exact.title_gbk);
    ASSERT_EQ(state(), PageState::search_results_shown);
    // Both results are the exact title's book, one from each endpoint.
    EXPECT_EQ(book_urls(), std::vector<app::Text>(2, exact.book_url()));
    for (const app::Text& url : book_urls()) EXPECT_NE(url, longer.book_url());
    const auto latest = latest_chapters();
    EXPECT_EQ(std::count(latest.begin(), latest.end(), gbk(u8"——")), 1)
        << "one from A, and B's own hit with its latest chapter";
}

TEST_F(KeywordSearchTest, TitlesDifferingOnlyInLetterCaseAreNotTheKeyword) {
    const demo::Book& lower = sites().book(featured::case_lower);
    search_for(lower.title_gbk);
    // Both results point to the lower-case book, so no differently cased title is kept.
    EXPECT_EQ(book_urls(), std::vector<app::Text>(2, lower.book_url()));
}

TEST_F(KeywordSearchTest, KeywordResultsLoseTheirHighlightTags) {
    search_for(sites().book(featured::twin_a).title_gbk);
    // One intro for each of the three twin results.
    ASSERT_EQ(intros().size(), 3u);
    for (const app::Text& intro : intros()) EXPECT_EQ(intro.find("<em>"), std::string::npos);
}

TEST_F(KeywordSearchTest, AnEndpointWithEmptyPagesFetchesThreeTimesThenCountsAsFinished) {
    const app::Text keyword = sites().book(featured::twin_a).title_gbk;
    const std::string address_a = app::keyword_search_address_a(keyword);
    sites().script(address_a, Script::empty());
    search_for(keyword);
    // An endpoint whose pages come back empty is fetched three times and then counted as finished,
    // so the search still completes.
    EXPECT_EQ(sites().count_requests(address_a), 3);
    EXPECT_EQ(state(), PageState::search_results_shown);
    // Only endpoint B's hit remains, so nothing is kept from A's empty pages.
    EXPECT_EQ(app::result_count(), 1) << "endpoint B's hit alone";
    EXPECT_TRUE(endpoint_a_books().empty());
}

TEST_F(KeywordSearchTest, BothEndpointsEmptyMeansNothingFound) {
    const app::Text keyword = sites().book(featured::twin_a).title_gbk;
    const std::string address_a = app::keyword_search_address_a(keyword);
    const std::string address_b = app::keyword_search_address_b(keyword);
    sites().script(address_a, Script::empty());
    sites().script(address_b, Script::empty());
    search_for(keyword);
    ASSERT_TRUE(wait_until([&] { return !messages().empty(); }));
    // Both endpoints used all three attempts before the search reported nothing found.
    EXPECT_EQ(sites().count_requests(address_a), 3);
    EXPECT_EQ(sites().count_requests(address_b), 3);
    EXPECT_EQ(state(), PageState::idle);
    EXPECT_EQ(messages(), std::vector<std::string>{gbk(u8"没有搜到此书，换个姿势试试")});
}

}  // namespace
}  // namespace search_test
