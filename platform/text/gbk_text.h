#pragma once
// Text operations over GBK byte strings.
//
// Every text of the program is a GBK byte string. A byte of 0x80 or above begins a two-byte
// character, so a search never starts a match on the second byte of such a character (GBK
// trail bytes include ASCII letters and "[ \ ] ^ _ { | }"). Positions are 1-based byte
// positions; -1 means "not found".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// True when byte index `index` (0-based) of `text` begins a character.
bool is_char_start(std::string_view text, std::size_t index);

// 1-based position of the first occurrence of `sought` at or after `start` (below 1 counts as
// 1), or -1. With `ignore_case` ASCII letters compare without regard to case. An empty `sought`
// is never found.
int find(std::string_view text, std::string_view sought, int start = 1, bool ignore_case = false);

// Replaces occurrences of `sought` from `start` on, left to right, without overlap; the text put
// in is not scanned again. `limit` caps the number of replacements (none when omitted; 0 or less
// changes nothing). An empty `sought` leaves the text unchanged. Ignoring case folds only ASCII
// letters that are characters of their own, never the trail byte of a two-byte character.
std::string replace(std::string_view text, std::string_view sought, std::string_view replacement,
                    int start = 1, std::optional<int> limit = std::nullopt,
                    bool case_sensitive = true);

// Byte-count slices; a count of 0 or less gives empty text, a count past the end what there is.
// A start below 1 counts as 1.
std::string left(std::string_view text, int count);
std::string right(std::string_view text, int count);
// `count` bytes from 1-based `start`.
std::string middle(std::string_view text, int start, int count);

// Removes half-width spaces (0x20) and full-width spaces (A1 A1) at both ends only.
std::string trim_spaces(std::string_view text);
// Removes every half-width and full-width space anywhere in the text.
std::string remove_spaces(std::string_view text);

// Pieces between separators, in order; an empty piece between adjacent separators and before a
// leading one, none after a final separator, none for the empty text.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Lower-cases ASCII letters A-Z only; double-byte characters pass unchanged.
std::string ascii_lower(std::string_view text);

// Leading decimal digits as an integer (0 when there are none), as the platform's
// text-to-integer conversion reads them.
long long leading_integer(std::string_view text);

}  // namespace platform::text
