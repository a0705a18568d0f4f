#pragma once
// The addresses of the site-search service: the two keyword endpoints and the genre pages.
#include "webaccess/types.h"

namespace app {

using webaccess::Text;

enum GenreType : int {
    genre_fantasy = 1,
    genre_wuxia = 2,
    genre_urban = 3,
    genre_history = 4,
    genre_online_games = 6,
    genre_scifi = 7,
};

// "search_host_a/cse/search?q=" (no scheme) and "http://search_host_b/cse/search?q=".
Text search_url_a();
Text search_url_b();
// The keyword goes out as GBK, every byte percent-encoded.
Text keyword_search_address_a(const Text& keyword);
Text keyword_search_address_b(const Text& keyword);
// title="keyword": the page names the keyword as a title.
Text title_check_text(const Text& keyword);
// Whether the page holds title_check_text(keyword), as written or with its character references
// read as their characters (a title "A &amp; B" names the keyword "A & B").
bool page_names_title(const Text& page, const Text& keyword);
// Whether a title as a result page writes it is the keyword, its character references read.
bool is_keyword_title(const Text& title, const Text& keyword);
// The introduction without "<em>" and "</em>", at most 20 of each removed, case-sensitive.
Text clean_intro(const Text& intro);

// "http://search_host_b/cse/search?q=&p=".
Text category_search_url();
// The encoded genre text of a code, empty for a code without a genre (5 and unknown ones).
Text encoded_genre_text(int genre);
// "&s=" + engine id B + "&flt=genre%3Dgenre%253A" + the encoded genre text; empty for a code
// without a genre.
Text category_filter_for(int genre);
// The address of the genre result page with that 1-based number label text.
Text result_page_address(const Text& page_number_text, const Text& filter_suffix);

}  // namespace app
