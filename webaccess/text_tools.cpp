/*
 * Implements the marker routines. Literal searches and replacements go through the platform's GBK
 * text helpers with 1-based positions. extract_all_between and count_occurrences escape a literal
 * into a pattern, then collect or count its matches with a RegexObject that each destroys before
 * returning.
 */
#include "webaccess/text_tools.h"

#include "platform/text/gbk_text.h"
#include "webaccess/regex_object.h"

namespace webaccess {

namespace text = platform::text;

namespace {

// "#引号" in GBK: in markers it stands for one double quote.
constexpr char kQuoteMarker[] = "#\xD2\xFD\xBA\xC5";

Text with_quotes(const Text& marker) { return text::replace(marker, kQuoteMarker, "\""); }

}  // namespace

Text text_between(const Text& text, const Text& left_marker, const Text& right_marker,
                  std::optional<int> start, std::optional<bool> case_sensitive) {
    const Text left = with_quotes(left_marker);
    const Text right = with_quotes(right_marker);
    const bool ignore_case = !case_sensitive.value_or(false);
    int p = text::find(text, left, start.value_or(1), ignore_case);
    if (p == -1) return {};
    // The right marker is searched from just after the left one: for "a<b>c" with "<" and ">", p
    // becomes 3 and q is 4, giving "b".
    p += static_cast<int>(left.size());
    const int q = text::find(text, right, p, ignore_case);
    if (q == -1) return {};
    return text::middle(text, p, q - p);
}

int extract_all_between(const Text& text, const Text& left_marker, const Text& right_marker,
                        TextArray& items, const ExtractOptions& options) {
    items.clear();
    const Text pattern =
        escape_regex_literal(left_marker) + "([\\s\\S]*?)" + escape_regex_literal(right_marker);
    RegexObject regex;
    regex.execute(pattern, text);
    const int count = regex.match_count();
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        Text item = regex.submatch_text(i, 1);
        // With a limit, longer items are skipped (a negative limit skips every item), and only one
        // marker is put back, the left one when both are asked for.
        if (options.max_length != 0) {
            if (static_cast<long long>(item.size()) > options.max_length) continue;
            item = options.prefix + item + options.suffix;
            if (options.keep_left_marker) {
                item = left_marker + item;
            } else if (options.keep_right_marker) {
                item += right_marker;
            }
        } else {
            item = options.prefix + item + options.suffix;
            if (options.keep_left_marker) item = left_marker + item;
            if (options.keep_right_marker) item += right_marker;
        }
        items.push_back(std::move(item));
    }
    regex.destroy();
    return static_cast<int>(items.size());
}

Text escape_regex_literal(const Text& literal) {
    Text pattern = replace_pairs(literal, {}, {}, {},
                                 {{"?", "\\?"}, {"*", "\\*"}, {"+", "\\+"}, {"[", "\\["}, {"]", "\\]"}});
    // The pairs go in two calls of at most five; the quote marker becomes a bare quote only after
    // the brackets are escaped.
    pattern = replace_pairs(pattern, {}, {}, {},
                            {{"(", "\\("}, {")", "\\)"}, {"{", "\\{"}, {"}", "\\}"}, {kQuoteMarker, "\""}});
    // A CR LF pair in the literal becomes the escape \n, which matches a single line feed in the
    // text.
    return text::replace(pattern, "\r\n", "\\n");
}

Text replace_pairs(const Text& text, std::optional<int> count, std::optional<int> start,
                   std::optional<bool> case_sensitive, const std::vector<ReplacePair>& pairs) {
    // A start of 0 counts as 1; an omitted case_sensitive compares letters without regard to case.
    const int from = start.value_or(1) == 0 ? 1 : start.value_or(1);
    const bool exact = case_sensitive.value_or(false);
    Text result = text;
    for (const ReplacePair& pair : pairs) {
        result = text::replace(result, pair.find, pair.replacement, from, count, exact);
    }
    return result;
}

Text remove_first_span(const Text& text, const Text& left_marker, const Text& right_marker) {
    const int p = text::find(text, left_marker, 1, true);
    if (p == -1) return {};
    // The right marker is searched from p itself, so identical markers find the left marker again
    // and only it is removed.
    const int q = text::find(text, right_marker, p, true);
    // Without a right marker nothing is removed: the text comes back unchanged.
    if (q == -1) return text;
    // For "a[b]c" with "[" and "]", p is 2 and q is 4, leaving "a" plus "c".
    return text::left(text, p - 1) + text.substr(static_cast<std::size_t>(q) - 1 + right_marker.size());
}

int count_occurrences(const Text& text, const Text& literal, std::optional<bool> case_sensitive) {
    // The empty text occurs nowhere; as a pattern it would match between every two characters.
    if (literal.empty()) return 0;
    Text pattern = literal;
    // The backslash is escaped first so that the backslashes added for the other characters are
    // not doubled.
    for (const char* special : {"\\", "(", ")", "{", "[", "]", "?", ".", "|", "+", "*", "^", "$"}) {
        pattern = text::replace(pattern, special, Text("\\") + special);
    }
    RegexObject regex;
    // A refused pattern or a failed run counts as 0 occurrences.
    const bool ok = regex.execute(pattern, text, case_sensitive.value_or(false), true, true);
    const int count = ok ? regex.match_count() : 0;
    regex.destroy();
    return count;
}

}  // namespace webaccess
