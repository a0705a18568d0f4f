/*
 * Implements the GBK string operations over byte strings. Searches, replacements and splits go
 * through Searcher, so that matches start only at character boundaries. Space handling and
 * lower-casing step by whole characters. The slicing functions cut by byte count. Positions given
 * in are 1-based and turned into 0-based offsets, and find turns its result back.
 */
#include "platform/text/gbk_text.h"

#include <climits>
#include <cstring>

#include "platform/text/gbk_scan.h"

namespace platform::text {

namespace {

bool is_space_at(std::string_view text, std::size_t index, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[index]);
    if (b == 0x20) {
        length = 1;
        return true;
    }
    length = char_length_at(text, index);
    // Reports through `length` the size of the character at `index`, so callers step by whole
    // characters. The full-width space counts only when its two bytes form one character from that
    // position.
    return b == 0xA1 && length == 2 && static_cast<unsigned char>(text[index + 1]) == 0xA1;
}

}  // namespace

bool is_char_start(std::string_view text, std::size_t index) {
    if (index >= text.size()) return false;
    return BoundaryWalker(text).advance_to(index) == index;
}

int find(std::string_view text, std::string_view sought, int start, bool ignore_case) {
    // Example: start 5 searches from offset 4, and a match at offset 4 returns 5.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    Searcher searcher(text, sought, ignore_case);
    const std::size_t at = searcher.next(from);
    // Offsets at or above INT_MAX are reported as not found, because the 1-based result would not
    // fit in an int.
    if (at == std::string_view::npos || at >= static_cast<std::size_t>(INT_MAX)) return -1;
    return static_cast<int>(at) + 1;
}

std::string replace(std::string_view text, std::string_view sought, std::string_view replacement,
                    int start, std::optional<int> limit, bool case_sensitive) {
    // A negative limit replaces nothing, like a limit of 0.
    if (sought.empty() || (limit && *limit <= 0)) return std::string(text);
    std::size_t pos = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (pos >= text.size()) return std::string(text);

    Searcher searcher(text, sought, !case_sensitive);
    std::string out;
    out.reserve(text.size());
    // `copied` starts at 0 even when `start` is later, so text before `start` is kept unchanged.
    std::size_t copied = 0;
    int done = 0;
    while (!limit || done < *limit) {
        const std::size_t at = searcher.next(pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(copied, at - copied));
        out.append(replacement);
        // Resuming after the match in the original text keeps matches from overlapping and never
        // rescans inserted text: "aaaa" with "aa" replaced by "b" gives "bb". It also keeps
        // Searcher's positions growing, as it requires.
        pos = copied = at + sought.size();
        ++done;
    }
    out.append(text.substr(copied));
    return out;
}

std::string left(std::string_view text, int count) {
    if (count <= 0) return {};
    return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string right(std::string_view text, int count) {
    if (count <= 0) return {};
    const auto n = static_cast<std::size_t>(count);
    return std::string(n >= text.size() ? text : text.substr(text.size() - n));
}

std::string middle(std::string_view text, int start, int count) {
    if (count <= 0) return {};
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (from >= text.size()) return {};
    return std::string(text.substr(from, static_cast<std::size_t>(count)));
}

std::string trim_spaces(std::string_view text) {
    std::size_t i = 0;
    // `first` stays at the text size until a non-space character is seen, which marks an empty or
    // all-space text. Example: "  ab " gives first 2 and last_end 4, so the result is "ab".
    std::size_t first = text.size();
    std::size_t last_end = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const bool space = is_space_at(text, i, length);
        if (!space) {
            if (first == text.size()) first = i;
            last_end = i + length;
        }
        i += length;
    }
    if (first == text.size()) return {};
    return std::string(text.substr(first, last_end - first));
}

std::string remove_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        if (!is_space_at(text, i, length)) out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    Searcher searcher(text, separator, false);
    std::size_t piece_start = 0;
    for (;;) {
        const std::size_t at = searcher.next(piece_start);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(piece_start, at - piece_start));
        // Example: "a,,b," split at "," gives "a", "" and "b". The final separator leaves
        // piece_start at the text size, so no empty piece follows.
        piece_start = at + separator.size();
    }
    if (piece_start < text.size()) pieces.emplace_back(text.substr(piece_start));
    return pieces;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::size_t i = 0;
    while (i < out.size()) {
        const std::size_t length = char_length_at(out, i);
        if (length == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        i += length;  // a trail byte that looks like a letter is part of a character
    }
    return out;
}

long long leading_integer(std::string_view text) {
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        // Checks before multiplying that value × 10 + digit stays within LLONG_MAX. A leading sign
        // or space stops the scan at once and gives 0.
        if (value > (LLONG_MAX - digit) / 10) return LLONG_MAX;  // saturate rather than wrap
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace platform::text
