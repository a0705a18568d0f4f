#include "app/search/book_page_counts.h"

#include <string_view>

#include "platform/text/gbk_scan.h"
#include "webaccess/text_tools.h"

namespace app {

namespace {

// What count_occurrences gives for a literal (ignoring case, left to right without overlap, on
// character starts), counted in one pass: a regex run over a page near the body cap can hit the
// engine's time budget and would then count only the chapters before that point.
int count_literal(std::string_view text, std::string_view literal) {
    platform::text::Searcher searcher(text, literal, true);
    int count = 0;
    for (std::size_t at = searcher.next(0); at != std::string_view::npos;
         at = searcher.next(at + literal.size())) {
        ++count;
    }
    return count;
}

}  // namespace

int count_family_a_chapters(const Text& page) {
    const Text list = webaccess::text_between(page, "<ul class=\"chapterlist\">\r", "</ul>");
    return count_literal(list, "<li><a href=\"");
}

int count_family_b_chapters(const Text& page) {
    return count_literal(page, "<dd> <a style=\"\" href=\"");
}

Text latest_chapter_text(const Text& page) {
    return webaccess::text_between(page, ".html\" target=\"_blank\">", "</a>");
}

}  // namespace app
