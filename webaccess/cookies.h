#pragma once
// Merging of "name=value; ..." cookie lists, text only (no domains, paths or expiry).
#include "webaccess/types.h"

namespace webaccess {

// Merges received into cookies; both are written back (cookies: the merged list, received:
// without spaces). Returns a copy of the merged list.
Text merge_cookies(Text& cookies, Text& received_cookies);
Text cookie_name(const Text& item);
int cookies_contain_name(const TextArray& list, const Text& name);
Text dedupe_joined_list(const Text& text, const Text& separator);
// 1-based index of the first element equal to value, or -1.
int find_in_text_array(const TextArray& array, const Text& value);

}  // namespace webaccess
