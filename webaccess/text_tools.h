#pragma once
// Marker and replacement routines over GBK texts (1-based positions, -1 for none).
// In markers, "#引号" stands for one double quote. Searches start only at character boundaries
// and, unless told otherwise, compare ASCII letters without regard to case.
#include <optional>

#include "webaccess/types.h"

namespace webaccess {

// The text after the first left marker (searched from `start`, default 1) up to the next right
// marker; empty text when either is missing.
Text text_between(const Text& text, const Text& left_marker, const Text& right_marker,
                  std::optional<int> start = {}, std::optional<bool> case_sensitive = {});

struct ExtractOptions {
    int max_length = 0;  // 0: no limit
    Text prefix;
    Text suffix;
    bool keep_left_marker = false;
    bool keep_right_marker = false;
};
// Every text between a left and the next right marker, through a regular expression; `items`
// is emptied first. Returns the number of items.
int extract_all_between(const Text& text, const Text& left_marker, const Text& right_marker,
                        TextArray& items, const ExtractOptions& options = {});

// Backslashes "? * + [ ] ( ) { }", turns "#引号" into a double quote and CR LF into "\n".
Text escape_regex_literal(const Text& literal);

// Up to five find/replacement pairs applied in turn; an omitted pair changes nothing.
struct ReplacePair {
    Text find;
    Text replacement;
};
Text replace_pairs(const Text& text, std::optional<int> count, std::optional<int> start,
                   std::optional<bool> case_sensitive, const std::vector<ReplacePair>& pairs);

// The text without the span from the first left marker to the first right marker at or after
// it (both included). Empty text when the left marker is missing; the text unchanged when no
// right marker follows.
Text remove_first_span(const Text& text, const Text& left_marker, const Text& right_marker);

// Non-overlapping occurrences of a literal text; 0 for an empty literal.
int count_occurrences(const Text& text, const Text& literal,
                      std::optional<bool> case_sensitive = {});

}  // namespace webaccess
