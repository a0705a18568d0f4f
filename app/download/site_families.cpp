#include "app/download/site_families.h"

#include <optional>
#include <string_view>

#include "app/download/html_markup.h"
#include "app/download/site_notice.h"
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
constexpr const char* list_start_a = R"(<ul class="chapterlist">)";
constexpr const char* list_end_a = "</ul>";
constexpr const char* list_end_b = "</dl>";  // family B's list closes its <dl>

Text clean_family_a(const Text& page) {
    Text body = webaccess::text_between(page, "<!--go-->", "<!--over-->");
    body = text::replace(body, nbsp4, "\r\n", 1, 500);
    body = text::replace(body, "reads();", "", 1, 10);
    return remove_all_tags(body);
}

// The recipe's cut, inside the container only: its first "<br/>" up to the next
// "<script type=", both found in any case. A site that moved that script out of the container
// (after it, or to the page's end) ends the cut at the container's end; what follows the
// container never counts. A container never closed and without that script in it is a page
// cut short: no chapter.
Text clean_family_b(const Text& page) {
    constexpr std::string_view line_break = "<br/>";
    const std::optional<ElementContent> container = find_div_by_id(page, "content");
    if (!container) return {};
    const Text inside = page.substr(container->from, container->to - container->from);
    const int first_break = text::find(inside, line_break, 1, true);
    if (first_break == -1) return {};
    const int from = first_break + static_cast<int>(line_break.size());
    int to = text::find(inside, "<script type=", from, true);
    if (to == -1) {
        if (!container->closed) return {};
        to = static_cast<int>(inside.size()) + 1;
    }
    Text body = text::middle(inside, from, to - from);
    body = text::replace(body, "<br/>&nbsp;&nbsp;&nbsp;&nbsp;", "  ", 1, 200);
    body = text::replace(body, "<br/>", "\r\n", 1, 300);
    return text::replace(body, nbsp4, "", 1, 50);
}

// The character references the recipe left, as the reader sees them. GBK has no no-break space:
// it becomes a plain one, however it was written.
Text decode_references(const Text& text) {
    static const Text no_break_space = text::decode_html_entities("&nbsp;");
    Text decoded = text::decode_html_entities(text, true);
    // One written as a character is rare; only then is the text walked character by character.
    if (decoded.find(no_break_space) == Text::npos) return decoded;
    return text::replace(decoded, no_break_space, " ");
}

// Nothing a reader would see: spaces, tabs, line breaks and ideographic spaces only. A
// container that holds no more is an empty page, not a chapter.
bool is_blank(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\f' ||
            byte == '\v') {
            continue;
        }
        if (byte == 0xA1 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA1) {
            ++i;  // 　
            continue;
        }
        return false;
    }
    return true;
}

// A chapter title as the reader sees it: tags gone first, so that an escaped "&lt;" stays a "<";
// a "<" that starts no tag ("1<2") is text.
Text title_text(const Text& listed) {
    return decode_references(visible_text(listed));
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
            list_text = webaccess::text_between(book_page, list_start_a, list_end_a);
            if (list_text.empty()) {
                // A list begun but never ended is a page cut short, not a book without chapters.
                const int start = text::find(book_page, list_start_a, 1, true);
                list.complete = start == -1 || text::find(book_page, list_end_a, start, true) != -1;
            }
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
        list.titles.push_back(title_text(regex.submatch_text(k, 2)));
    }
    if (family == SiteFamily::site_family_b) {
        // Family B reads the whole page, so only its end-of-list mark after the last chapter
        // tells a whole list from a page whose answer stopped early.
        int after_last = 1;
        if (count > 0) {
            int position = -1;
            const Text match = regex.match_text(count, &position);
            if (position >= 0) after_last = position + static_cast<int>(match.size()) + 1;
        }
        if (text::find(list_text, list_end_b, after_last, true) == -1) list.complete = false;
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
    Text decoded = decode_references(text);
    // Family B keeps its tags, so a container of empty paragraphs is blank too.
    if (is_blank(decoded) ||
        (family == SiteFamily::site_family_b && is_blank(remove_all_tags(decoded)))) {
        return {};
    }
    // The site's own page around a notice ("访问过于频繁，请稍后再试！") is no chapter either.
    if (is_site_notice(decoded)) return {};
    return decoded;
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
