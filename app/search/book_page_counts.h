#pragma once
// What the details window reads from a book's page.
#include "webaccess/types.h"

namespace app {

using webaccess::Text;

// Family A: the "<li><a href="" entries of the chapter list that follows
// "<ul class="chapterlist">" and a carriage return; 0 when anything else follows the marker.
int count_family_a_chapters(const Text& page);
// Family B: every "<dd> <a style="" href="" of the page.
int count_family_b_chapters(const Text& page);
// The text of the first link to an ".html" address that opens in a new window.
Text latest_chapter_text(const Text& page);

}  // namespace app
