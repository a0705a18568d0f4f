#pragma once
// Character-level decoding of GBK text as the program's text model reads it: an ASCII byte is
// one character, a byte of 0x80 or above begins a two-byte character, and a GB18030 four-byte
// sequence (as GB18030 output of the program carries) is read as one character.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::text {

struct DecodedChar {
    char32_t code_point = 0;  // meaningful only when `valid`
    std::uint8_t length = 1;  // bytes the character takes: 1, 2 or 4
    bool valid = false;       // false: a lead byte with no GBK meaning (with its trail byte),
                              // or a lone lead byte at the end of the text
};

// Decodes the character that starts at byte `index` (< text size). Thread-safe; the tables are
// built on first use.
DecodedChar decode_char_at(std::string_view text, std::size_t index);

}  // namespace platform::text
