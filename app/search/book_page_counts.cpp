#include "app/search/book_page_counts.h"

#include "webaccess/text_tools.h"

namespace app {

int count_family_a_chapters(const Text& page) {
    const Text list = webaccess::text_between(page, "<ul class=\"chapterlist\">\r", "</ul>");
    return webaccess::count_occurrences(list, "<li><a href=\"");
}

int count_family_b_chapters(const Text& page) {
    return webaccess::count_occurrences(page, "<dd> <a style=\"\" href=\"");
}

Text latest_chapter_text(const Text& page) {
    return webaccess::text_between(page, ".html\" target=\"_blank\">", "</a>");
}

}  // namespace app
