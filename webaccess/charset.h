#pragma once
// Charset conversion of byte sequences and percent-encoding.
//
// "GBK" is read and written as GB18030, its superset: GBK text is unchanged and characters
// outside GBK (an emoji of a UTF-8 page) are kept rather than turned into "?". Input bytes that
// are invalid in their charset are dropped; a leading byte-order mark is read and dropped, and
// none is ever written. Zero bytes are converted like any other character.
#include <cstddef>
#include <optional>
#include <string_view>

#include "webaccess/types.h"

namespace webaccess {

// Re-encodes data from from_charset ("UTF-8" when empty or omitted) to to_charset ("GBK" when
// empty or omitted), dropping the first `skip` output bytes when given (empty bytes when `skip`
// reaches the end). Empty bytes for empty input or an unknown charset.
Bytes convert_charset(const Bytes& data, std::optional<Text> from_charset = {},
                      std::optional<Text> to_charset = {}, std::optional<int> skip = {});
Bytes convert_charset_with_stream(const Bytes& data, const Text& from_charset,
                                  const Text& to_charset, int skip, bool skip_given);

// Every byte as "%XX" (upper-case hex); with keep_unreserved, "-", ".", digits and ASCII letters
// stay as they are. With utf8_first the text is converted to UTF-8 first.
Text url_encode(const Text& text, bool keep_unreserved = false, bool utf8_first = false);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF, no sequence cut short at the end). Plain ASCII is.
bool is_utf8(std::string_view bytes);
// The length of the well-formed UTF-8 sequence that begins at `at` (1 for ASCII), 0 when none
// does there.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);
Text gbk_to_utf8(const Text& text);

// Windows code pages: 0 (the local code page, GBK), 936 (GBK), 65001 (UTF-8); others by their
// number where iconv knows them ("CP<n>").
// UTF-16 little-endian bytes ending with a NUL unit, sized for a decoding in the local code
// page; all zero units when the conversion fails.
Bytes multibyte_to_wide(const Text& text, std::optional<int> code_page = {});
// Text up to the first NUL unit of `wide`; empty text when the conversion fails.
Text wide_to_multibyte(const Bytes& wide, std::optional<int> code_page = {});

}  // namespace webaccess
