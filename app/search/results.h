#pragma once
// The result set: the hits of one keyword search or one genre page, held in the six result
// arrays of the globals (one element per field), and the patterns that cut hits out of a
// result page.
#include <optional>

#include "webaccess/types.h"

namespace app {

using webaccess::Text;

struct SearchResult {
    Text cover_url;
    Text book_url;
    Text title;
    Text intro;
    Text author;
    Text latest_chapter;
};

// Six groups: cover, book address, title, introduction, author, latest chapter.
extern const Text result_pattern;
// The first five groups only (keyword endpoint A's pages carry no latest chapter).
extern const Text result_pattern_short;

// The most results the set takes, from one genre page or one keyword search. Real result pages
// hold 10 to 20; 50 leaves room for a service that lists more, while a hostile page costs no more
// than 50 items (2.5 s to add) and their covers.
inline constexpr int max_results = 50;

// Appends one result, as taken from a result page, as one step: its HTML character references
// are decoded here, once, for every reader. Refused (false) when the calling thread's job is
// superseded or the set already holds max_results.
bool append_result(const SearchResult& result);
// Result k (1-based), or nothing when the set holds fewer results.
std::optional<SearchResult> result_at(int k);
int result_count();

// Stops the cover workers, then empties the cover images, the result list and the result arrays.
// A superseded job's call changes nothing.
void clear_results();
// Appends the page's hits, fills the result list and shows it when the loading page is on show;
// page_state becomes category_results_shown. Runs on the genre worker. The user's clipboard is
// never touched.
void parse_results_page(const Text& page);

}  // namespace app
