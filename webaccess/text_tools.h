#pragma once
// Marker and replacement routines over GBK texts (1-based positions, -1 for none).
// In markers, "#引号" stands for one double quote.
#include <optional>

#include "webaccess/types.h"

namespace webaccess {

Text text_between(const Text& text, const Text& left_marker, const Text& right_marker,
                  std::optional<int> start = {}, std::optional<bool> case_sensitive = {});

struct ExtractOptions {
    int max_length = 0;  // 0: no limit
    Text prefix;
    Text suffix;
    bool keep_left_marker = false;
    bool keep_right_marker = false;
};
int extract_all_between(const Text& text, const Text& left_marker, const Text& right_marker,
                        TextArray& items, const ExtractOptions& options = {});

Text escape_regex_literal(const Text& literal);

// Up to five find/replacement pairs applied in turn; an omitted pair changes nothing.
struct ReplacePair {
    Text find;
    Text replacement;
};
Text replace_pairs(const Text& text, std::optional<int> count, std::optional<int> start,
                   std::optional<bool> case_sensitive, const std::vector<ReplacePair>& pairs);

Text remove_first_span(const Text& text, const Text& left_marker, const Text& right_marker);

int count_occurrences(const Text& text, const Text& literal,
                      std::optional<bool> case_sensitive = {});

}  // namespace webaccess
