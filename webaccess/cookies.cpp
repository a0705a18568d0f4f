/*
 * Merges a stored cookie list with newly received cookies as plain text. Both lists are stripped
 * of spaces and split at ";". Received items come first, and an old item is kept only when no
 * received item has its name. Items whose value is "deleted" are then dropped, and the rest are
 * joined with "; " and freed of exact duplicates.
 */
#include "webaccess/cookies.h"

#include <string_view>
#include <unordered_set>

#include "platform/text/gbk_text.h"

namespace webaccess {

namespace text = platform::text;

namespace {

// True when the item ends in "=deleted", such as "sid=deleted".
bool is_deleted_item(const Text& item) {
    static constexpr std::string_view kDeleted = "=deleted";
    return item.size() >= kDeleted.size() &&
           std::string_view(item).substr(item.size() - kDeleted.size()) == kDeleted;
}

}  // namespace

Text merge_cookies(Text& cookies, Text& received_cookies) {
    cookies = text::remove_spaces(cookies);
    received_cookies = text::remove_spaces(received_cookies);

    const TextArray old_items = text::split(cookies, ";");
    TextArray merged = text::split(received_cookies, ";");
    // The names in `merged` as it grows: the same test as cookies_contain_name, in linear time.
    std::unordered_set<Text> names;
    for (const Text& item : merged) names.insert(cookie_name(item));
    for (const Text& item : old_items) {
        // A received "sid=deleted" still claims its name here, so the old "sid=..." is left out.
        // The deleted item itself is skipped below, and the cookie disappears from the list.
        if (names.insert(cookie_name(item)).second) merged.push_back(item);
    }

    Text joined;
    for (const Text& item : merged) {
        if (is_deleted_item(item)) continue;
        joined += item;
        joined += "; ";
    }
    if (!joined.empty()) joined.resize(joined.size() - 2);

    cookies = dedupe_joined_list(joined, "; ");
    return cookies;
}

Text cookie_name(const Text& item) {
    const int p = text::find(item, "=");
    // find is 1-based (-1 when absent), so p - 1 is the count of characters before "=". For "a=1",
    // p is 2 and the name is "a"; an item without "=" is its own name.
    return text::trim_spaces(p == -1 ? std::string_view(item) : std::string_view(item).substr(0, static_cast<std::size_t>(p) - 1));
}

int cookies_contain_name(const TextArray& list, const Text& name) {
    for (const Text& element : list) {
        if (cookie_name(element) == name) return 1;
    }
    return 0;
}

Text dedupe_joined_list(const Text& text, const Text& separator) {
    std::unordered_set<Text> seen;
    Text output;
    // Keeps the first occurrence of each exact piece, in order: "a; b; a" gives "a; b".
    for (const Text& piece : text::split(text, separator)) {
        if (!seen.insert(piece).second) continue;
        output += piece;
        output += separator;
    }
    // Removes the trailing separator; empty input leaves empty output.
    output.resize(output.size() >= separator.size() ? output.size() - separator.size() : 0);
    return output;
}

int find_in_text_array(const TextArray& array, const Text& value) {
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (array[i] == value) return static_cast<int>(i) + 1;
    }
    return -1;
}

}  // namespace webaccess
