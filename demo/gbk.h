#pragma once
// Charset helpers of the demo sites: their texts are written in UTF-8 and served in GBK or UTF-8.
#include <string>
#include <string_view>

namespace demo {

// Both return the empty text when the input does not convert completely; the demo's own texts
// always do, since every character they use is in GB2312.
std::string utf8_to_gbk(std::string_view utf8);
std::string gbk_to_utf8(std::string_view gbk);

// Decodes %XX escapes (any case); other bytes, '+' included, pass unchanged.
std::string percent_decode(std::string_view text);

// Every byte as %XX with upper-case hexadecimal digits, as the program sends a keyword.
std::string percent_encode_all(std::string_view bytes);

}  // namespace demo
