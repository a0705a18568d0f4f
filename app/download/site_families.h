#pragma once
// The two families of novel sites: how a book address is recognised, how a book page lists
// its chapters and how a chapter page is cleaned into plain text.
#include "webaccess/types.h"

namespace app::download {

using webaccess::Text;
using webaccess::TextArray;

enum class SiteFamily { site_family_none, site_family_a, site_family_b };

// Each test searches the whole address, case-sensitive, on character boundaries. An address
// that holds both a family-A substring and the family-B substring is family A.
SiteFamily classify_book_url(const Text& book_url);

inline constexpr const char* chapter_pattern_a = R"re(href="([\s\S]*?)".+?">([\s\S]*?)</a>)re";
inline constexpr const char* chapter_pattern_b =
    R"re(<dd> <a style="" href="([\s\S]*?)">([\s\S]*?)</a>)re";

// Chapter k of the book is urls[k - 1] and titles[k - 1]; both hold the same number of items.
struct ChapterList {
    TextArray urls;
    // As the reader sees them: tags removed (a "<" that starts no tag is text), then character
    // references decoded.
    TextArray titles;
    // False when the list was not read to its end: the page stops before the family's end mark
    // (an answer cut short), or the pattern's run hit an engine limit (a crafted line, a huge
    // list). The chapters listed are then only the first ones of the book.
    bool complete = true;
};

// Family A reads the first "<ul class="chapterlist">" ... "</ul>" of the page and prefixes
// each href with the book address; family B reads the whole page, whose list ends with a
// "</dl>" after its last chapter, and prefixes the family-B chapter host. Family none lists
// nothing.
ChapterList list_chapters(SiteFamily family, const Text& book_url, const Text& book_page);

// The chapter text of a fetched chapter page by the family's recipe; empty when the page is no
// chapter: it lacks the family's text container (family A's body markers, family B's
// <div id="content"> found as an HTML parser finds it, which bounds family B's cut), holds
// nothing but blanks there, or nothing but a site's notice ("访问过于频繁，请稍后再试！"). Safe on
// any number of threads at once.
Text clean_chapter_page(SiteFamily family, const Text& page);

// Family A's last step: drops every span from a "<" to the first ">" after it, in one pass.
// Gives the same text as counting the spans and then removing the leftmost span that many
// times; a ">" without "<" before it stays, as does a "<" without ">" after it.
Text remove_all_tags(const Text& text);

}  // namespace app::download
