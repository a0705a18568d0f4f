/*
 * Decodes one GBK or GB18030 character at a byte position. Two lookup tables are built once, on
 * first use. They hold what the local code page's decoder makes of every two-byte code and of
 * every four-byte code of the Basic Multilingual Plane. Later four-byte codes map to supplementary
 * code points by arithmetic. decode_char_at tries the four-byte form first, then the two-byte
 * table, and otherwise reports an invalid character.
 */
#include "platform/text/gbk_chars.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"

namespace platform::text {

namespace {

// Marks a code with no character; it lies above every Unicode code point, so it never collides
// with a decoded value.
constexpr char32_t kNone = 0xFFFFFFFF;

// Two-byte codes: lead 0x81-0xFE, trail 0x40-0xFE.
constexpr std::size_t kLeads = 0xFE - 0x81 + 1;
// There are 191 trail values per lead, so the two-byte table has 126 × 191 slots, and code B0 A1
// sits at 47 × 191 + 97 = 9074.
constexpr std::size_t kTrails = 0xFE - 0x40 + 1;
// Four-byte codes that stand for characters of the Basic Multilingual Plane start at
// 81 30 81 30; those of the supplementary planes start at 90 30 81 30.
constexpr std::size_t kFourByteBmpCount = 39420;

// Decodes many codes in one conversion: each code followed by a line feed, so that a code that
// does not decode to exactly one non-ASCII character is recognised as having none.
void decode_codes(const std::string& joined, std::vector<char32_t>& table) {
    const std::u32string chars = decode_lossy(joined, local_code_page());
    std::size_t slot = 0;
    std::size_t in_slot = 0;
    char32_t last = kNone;
    for (const char32_t c : chars) {
        if (c != U'\n') {
            ++in_slot;
            last = c;
            continue;
        }
        // The slot index counts line feeds, so results stay aligned with their codes even when a
        // code decodes to zero or several characters. A slot gets a value only when exactly one
        // character of 0x80 or above came out.
        if (slot < table.size()) table[slot] = in_slot == 1 && last >= 0x80 ? last : kNone;
        ++slot;
        in_slot = 0;
    }
}

const std::vector<char32_t>& two_byte_table() {
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(kLeads * kTrails, kNone);
        std::string joined;
        for (std::size_t l = 0; l < kLeads; ++l) {
            for (std::size_t r = 0; r < kTrails; ++r) {
                joined += static_cast<char>(0x81 + l);
                joined += static_cast<char>(0x40 + r);
                joined += '\n';
            }
        }
        decode_codes(joined, t);
        return t;
    }();
    return table;
}

const std::vector<char32_t>& four_byte_bmp_table() {
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(kFourByteBmpCount, kNone);
        std::string joined;
        for (std::size_t i = 0; i < kFourByteBmpCount; ++i) {
            // These four bytes invert the linear index of decode_four: i = 1260 gives 81 31 81 30,
            // and the last index, 39419, gives 84 31 A4 39.
            joined += static_cast<char>(0x81 + i / 12600);
            joined += static_cast<char>(0x30 + i / 1260 % 10);
            joined += static_cast<char>(0x81 + i / 10 % 126);
            joined += static_cast<char>(0x30 + i % 10);
            joined += '\n';
        }
        decode_codes(joined, t);
        return t;
    }();
    return table;
}

bool is_digit(unsigned char b) { return b >= 0x30 && b <= 0x39; }
bool is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

char32_t decode_four(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
    if (!is_lead(b0) || !is_digit(b1) || !is_lead(b2) || !is_digit(b3)) return kNone;
    const std::size_t linear = (static_cast<std::size_t>(b0 - 0x81) * 10 + (b1 - 0x30)) * 1260 +
                               static_cast<std::size_t>(b2 - 0x81) * 10 + (b3 - 0x30);
    if (linear < kFourByteBmpCount) return four_byte_bmp_table()[linear];
    // Example: 90 30 81 30 gives linear (15 × 10 + 0) × 1260 = 189000, which equals this start and
    // yields U+10000.
    constexpr std::size_t kSupplementaryStart = (0x90 - 0x81) * 12600;
    if (linear < kSupplementaryStart) return kNone;
    const std::size_t code_point = 0x10000 + (linear - kSupplementaryStart);
    return code_point <= 0x10FFFF ? static_cast<char32_t>(code_point) : kNone;
}

}  // namespace

DecodedChar decode_char_at(std::string_view text, std::size_t index) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = at(index);
    if (b0 < 0x80) return {b0, 1, true};
    if (index + 1 >= text.size()) return {0, 1, false};
    const unsigned char b1 = at(index + 1);
    // The second byte of a four-byte code is a digit, below the two-byte trail range, so the two
    // forms never overlap.
    if (index + 3 < text.size() && is_digit(b1)) {
        const char32_t cp = decode_four(b0, b1, at(index + 2), at(index + 3));
        if (cp != kNone) return {cp, 4, true};
    }
    if (is_lead(b0) && b1 >= 0x40 && b1 != 0x7F && b1 != 0xFF) {
        const char32_t cp = two_byte_table()[(b0 - 0x81) * kTrails + (b1 - 0x40)];
        if (cp != kNone) return {cp, 2, true};
    }
    // Any other byte of 0x80 or above takes two bytes, so a caller stepping by length skips the
    // undecodable pair.
    return {0, 2, false};
}

}  // namespace platform::text
