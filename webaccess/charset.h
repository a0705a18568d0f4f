#pragma once
// Charset conversion of byte sequences and percent-encoding.
#include <optional>

#include "webaccess/types.h"

namespace webaccess {

// Re-encodes data from from_charset ("UTF-8" when empty or omitted) to to_charset ("GBK" when
// empty or omitted), dropping the first `skip` output bytes when given.
Bytes convert_charset(const Bytes& data, std::optional<Text> from_charset = {},
                      std::optional<Text> to_charset = {}, std::optional<int> skip = {});
Bytes convert_charset_with_stream(const Bytes& data, const Text& from_charset,
                                  const Text& to_charset, int skip, bool skip_given);

Text url_encode(const Text& text, bool keep_unreserved = false, bool utf8_first = false);
Text gbk_to_utf8(const Text& text);

// Windows code pages: 0 (the local code page, GBK), 936 (GBK), 65001 (UTF-8).
// UTF-16 little-endian bytes ending with a NUL unit.
Bytes multibyte_to_wide(const Text& text, std::optional<int> code_page = {});
Text wide_to_multibyte(const Bytes& wide, std::optional<int> code_page = {});

}  // namespace webaccess
