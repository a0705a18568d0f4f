#pragma once
// Chapter titles and texts of the demo books, and what the program must make of them.
#include <string>
#include <vector>

#include "demo/catalogue.h"

namespace demo {

std::string chapter_title(uint64_t seed, const Book& book, int n);  // "第N章 …", UTF-8
// The title as the chapter list writes it, UTF-8 HTML: the title itself, escaped, except in a
// book with marked_titles, whose chapter 3 spells it with references ("风&amp;雨&nbsp;&lt;上&gt;
// &#183;…"), chapter 4 with tags ("<b>第4章 </b><font color="red">[VIP]</font>…") and chapter 5
// with a bare "<" that starts no tag ("第5章 1<2 与 3>2·…").
std::string listed_chapter_title(uint64_t seed, const Book& book, int n);
std::string latest_chapter_title(uint64_t seed, const Book& book);  // "暂无章节" without chapters
std::vector<std::string> chapter_paragraphs(uint64_t seed, const Book& book, int n);  // UTF-8

// The chapter text the family's cleaning recipe yields for the served chapter page, UTF-8.
// Built from the paragraphs, not by running the recipe: family A gives CR LF, the paragraph,
// CR LF for each paragraph; family B two spaces, the paragraph, CR LF for each, then CR LF.
// A chapter page without body markers gives the empty text.
std::string expected_chapter_text(uint64_t seed, const Book& book, int n);

// The exact GBK bytes of the book file the program writes for the book: for every chapter in
// order its title, CR LF CR LF, its cleaned text, CR LF CR LF. Faults injected at run time
// (set_fault, failure rates) are not reflected.
std::string expected_book_file(const Catalogue& catalogue, const Book& book);

}  // namespace demo
