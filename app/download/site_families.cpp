#include "app/download/site_families.h"

#include <string_view>

#include "app/settings/site_settings.h"
#include "platform/text/gbk_text.h"
#include "platform/text/html_entities.h"
#include "webaccess/regex_object.h"
#include "webaccess/text_tools.h"

namespace app::download {

namespace {

namespace text = platform::text;

bool holds(const Text& address, const char* substring) {
    return text::find(address, substring, 1, false) != -1;
}

constexpr std::string_view nbsp4 = "&nbsp;&nbsp;&nbsp;&nbsp;";

Text clean_family_a(const Text& page) {
    Text body = webaccess::text_between(page, "<!--go-->", "<!--over-->");
    body = text::replace(body, nbsp4, "\r\n", 1, 500);
    body = text::replace(body, "reads();", "", 1, 10);
    return remove_all_tags(body);
}

Text clean_family_b(const Text& page) {
    Text body = webaccess::text_between(page, "<br/>", "<script type=");
    body = text::replace(body, "<br/>&nbsp;&nbsp;&nbsp;&nbsp;", "  ", 1, 200);
    body = text::replace(body, "<br/>", "\r\n", 1, 300);
    return text::replace(body, nbsp4, "", 1, 50);
}

// The character references the recipe left, as the reader sees them. GBK has no no-break space:
// it becomes a plain one, however it was written.
Text decode_references(const Text& text) {
    static const Text no_break_space = text::decode_html_entities("&nbsp;");
    return text::replace(text::decode_html_entities(text), no_break_space, " ");
}

// Index just past the character that begins at `i`: a byte of 0x80 or above begins a
// two-byte character, exactly as the text routines step.
std::size_t next_char(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) >= 0x80 ? i + 2 : i + 1;
}

}  // namespace

SiteFamily classify_book_url(const Text& book_url) {
    if (holds(book_url, settings::family_a_substring_1) ||
        holds(book_url, settings::family_a_substring_2)) {
        return SiteFamily::site_family_a;
    }
    if (holds(book_url, settings::family_b_substring)) return SiteFamily::site_family_b;
    return SiteFamily::site_family_none;
}

ChapterList list_chapters(SiteFamily family, const Text& book_url, const Text& book_page) {
    ChapterList list;
    Text list_text;
    const char* pattern = nullptr;
    Text prefix;
    switch (family) {
        case SiteFamily::site_family_a:
            list_text = webaccess::text_between(book_page, R"(<ul class="chapterlist">)", "</ul>");
            pattern = chapter_pattern_a;
            prefix = book_url;
            break;
        case SiteFamily::site_family_b:
            list_text = book_page;
            pattern = chapter_pattern_b;
            prefix = settings::family_b_chapter_prefix;
            break;
        case SiteFamily::site_family_none:
            return list;
    }
    if (list_text.empty()) return list;
    webaccess::RegexObject regex;
    regex.execute(pattern, list_text);
    list.complete = !regex.cut_short();
    const int count = regex.match_count();
    list.urls.reserve(count);
    list.titles.reserve(count);
    for (int k = 1; k <= count; ++k) {
        list.urls.push_back(prefix + regex.submatch_text(k, 1));
        list.titles.push_back(regex.submatch_text(k, 2));
    }
    regex.destroy();
    return list;
}

Text clean_chapter_page(SiteFamily family, const Text& page) {
    Text text;
    switch (family) {
        case SiteFamily::site_family_a:
            text = clean_family_a(page);
            break;
        case SiteFamily::site_family_b:
            text = clean_family_b(page);
            break;
        case SiteFamily::site_family_none:
            return {};
    }
    return decode_references(text);
}

Text remove_all_tags(const Text& text) {
    // The removals of the leftmost span never move a character boundary (every span starts and
    // ends on one), so removing them one by one is the same as dropping every span of the
    // original text found left to right. Each byte is looked at once.
    const std::string_view s = text;
    Text out;
    out.reserve(s.size());
    std::size_t kept_from = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            i = next_char(s, i);
            continue;
        }
        std::size_t j = i + 1;
        while (j < s.size() && s[j] != '>') j = next_char(s, j);
        if (j >= s.size()) break;  // no ">" after this "<": it and the rest stay
        out.append(s, kept_from, i - kept_from);
        i = j + 1;
        kept_from = i;
    }
    out.append(s, kept_from, std::string_view::npos);
    return out;
}

}  // namespace app::download
