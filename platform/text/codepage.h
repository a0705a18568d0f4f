#pragma once
// Code-page conversion over iconv.
//
// The local code page is GBK. Text going into it is encoded as GB18030, GBK's superset, so that
// every GBK text stays byte for byte the same while no character of a UTF-8 page is lost; text
// coming out of it is decoded as GB18030 for the same reason.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Converts `bytes` from one iconv charset to another; std::nullopt when iconv refuses a name or
// the input is not valid in `from`.
std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to);

// The local code page conversions the program uses everywhere. Invalid input bytes are dropped.
std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);  // GB18030 where GBK has no code
std::u16string gbk_to_utf16(std::string_view gbk);
std::string utf16_to_gbk(std::u16string_view utf16);

// The iconv name used for the local code page ("GB18030").
const char* local_code_page();

// Decodes `bytes` of an iconv charset into code points, dropping bytes that are invalid in it;
// empty when iconv does not know the charset.
std::u32string decode_lossy(std::string_view bytes, const char* charset);
// Encodes code points into an iconv charset; a character it cannot hold becomes "?".
// `complete` (optional) is set to false when that happened or the charset is unknown.
std::string encode_lossy(std::u32string_view chars, const char* charset, bool* complete = nullptr);
// One character encoded in the local code page, as encode_lossy would encode it, but without
// a converter per call: for code paths that meet characters one at a time. Writes one, two or
// four bytes and tells how many.
std::size_t encode_local_char(char32_t c, char (&bytes)[4]);

}  // namespace platform::text
