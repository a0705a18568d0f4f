#pragma once
// The ASCII character classes an HTML tokenizer uses, for readers that walk raw page bytes
// (GBK, UTF-8 or unknown: bytes of 0x80 and above are never any of these).

namespace platform::text {

// HTML's whitespace: space, tab, line feed, form feed, carriage return.
inline bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char ascii_lower_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace platform::text
