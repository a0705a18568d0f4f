/*
 * Builds the request addresses of the site-search service and checks what a result page says about
 * a keyword. A keyword search address is an endpoint's base plus keyword_query, which adds the
 * encoded keyword and that endpoint's engine id. A genre page address is category_search_url, then
 * a 0-based page index from result_page_address, then the suffix from category_filter_for. That
 * suffix is looked up from the genre_filters table by genre code. page_names_title,
 * is_keyword_title and clean_intro work on the text of a fetched page.
 */
#include "app/search/search_addresses.h"

#include <array>
#include <string>

#include "app/settings/site_settings.h"
#include "platform/text/gbk_text.h"
#include "platform/text/html_entities.h"
#include "webaccess/charset.h"

namespace app {

namespace text = platform::text;
namespace site = app::settings;

namespace {

// Pairs a genre code with its ready-made filter text; codes must be unique, since the lookup keeps
// the first match.
struct GenreFilter {
    int code;
    const char* encoded;
};

// The genre names as the service filters on them (UTF-8, percent-encoded twice).
constexpr std::array<GenreFilter, 6> genre_filters{{
    {genre_fantasy, "%25E7%258E%2584%25E5%25B9%25BB%25E5%25A5%2587%25E5%25B9%25BB"},
    {genre_wuxia, "%25E6%25AD%25A6%25E4%25BE%25A0%25E4%25BB%2599%25E4%25BE%25A0"},
    {genre_urban, "%25E9%2583%25BD%25E5%25B8%2582%25E8%25A8%2580%25E6%2583%2585"},
    {genre_history, "%25E5%258E%2586%25E5%258F%25B2%25E5%2586%259B%25E4%25BA%258B"},
    {genre_online_games, "%25E7%25BD%2591%25E6%25B8%25B8%25E7%25AB%259E%25E6%258A%2580"},
    {genre_scifi, "%25E7%25A7%2591%25E5%25B9%25BB%25E7%2581%25B5%25E5%25BC%2582"},
}};

// The cap applies to each tag separately, so a 21st "<em>" stays in the introduction.
constexpr int em_removal_limit = 20;

// The text after "q=": the encoded keyword, fixed parameters, the endpoint's engine id, and an
// empty nsid value.
Text keyword_query(const Text& keyword, const char* engine_id) {
    return webaccess::url_encode(keyword, false, false) + "&click=1&s=" + engine_id + "&nsid=";
}

}  // namespace

Text search_url_a() {
    return Text(site::search_host_a) + "/cse/search?q=";
}

Text search_url_b() {
    return "http://" + Text(site::search_host_b) + "/cse/search?q=";
}

Text keyword_search_address_a(const Text& keyword) {
    return search_url_a() + keyword_query(keyword, site::search_engine_id_a);
}

Text keyword_search_address_b(const Text& keyword) {
    return search_url_b() + keyword_query(keyword, site::search_engine_id_b);
}

Text title_check_text(const Text& keyword) {
    return "title=\"" + keyword + "\"";
}

// The raw page is searched first; the whole page is decoded only if it holds an '&'. For keyword
// "A & B", a page with title="A &amp; B" fails the raw search, then matches once decoded.
bool page_names_title(const Text& page, const Text& keyword) {
    const Text check = title_check_text(keyword);
    if (platform::text::find(page, check) != -1) return true;
    return page.find('&') != Text::npos &&
           platform::text::find(platform::text::decode_html_entities(page), check) != -1;
}

// Only the title is decoded; the match is then byte-for-byte, with no trimming or case folding.
bool is_keyword_title(const Text& title, const Text& keyword) {
    return platform::text::decode_html_entities(title) == keyword;
}

// Opening tags are removed before closing ones, each call capped at em_removal_limit.
Text clean_intro(const Text& intro) {
    const Text without_open = text::replace(intro, "<em>", "", 1, em_removal_limit, true);
    return text::replace(without_open, "</em>", "", 1, em_removal_limit, true);
}

Text category_search_url() {
    return "http://" + Text(site::search_host_b) + "/cse/search?q=&p=";
}

Text encoded_genre_text(int genre) {
    for (const GenreFilter& filter : genre_filters) {
        if (filter.code == genre) return filter.encoded;
    }
    // Code 5 and unknown codes reach here.
    return {};
}

Text category_filter_for(int genre) {
    const Text encoded = encoded_genre_text(genre);
    // With no genre there is no "&s=" part either, so the address ends at the page index.
    if (encoded.empty()) return {};
    return "&s=" + Text(site::search_engine_id_b) + "&flt=genre%3Dgenre%253A" + encoded;
}

Text result_page_address(const Text& page_number_text, const Text& filter_suffix) {
    // Labels count from 1 and the service from 0, so label "3" gives "...?q=&p=2" followed by the
    // suffix.
    const long long page_index = text::leading_integer(page_number_text) - 1;
    return category_search_url() + std::to_string(page_index) + filter_suffix;
}

}  // namespace app
