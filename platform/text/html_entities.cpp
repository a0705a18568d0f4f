#include "platform/text/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/text/codepage.h"

namespace platform::text {

namespace {

struct NamedReference {
    std::string_view name;
    char32_t first;
    char32_t second;  // 0 for a single character
};

constexpr NamedReference named_references[] = {
#include "platform/text/html_entity_names.inc"
};

constexpr std::size_t longest_name = 31;

// What "&#128;" to "&#159;" stand for: the page was meant as windows-1252. Zero where that code
// page has no character; the number then stands for itself.
constexpr char16_t windows_1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The second byte of a GBK character (0x40 to 0xFE but 0x7F) or of a GB18030 four-byte one.
bool can_follow_lead(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x30 && byte <= 0x39) || (byte >= 0x40 && byte <= 0xFE && byte != 0x7F);
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const NamedReference* find_name(std::string_view name) {
    const auto* end = std::end(named_references);
    const auto* at = std::lower_bound(
        std::begin(named_references), end, name,
        [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
    return at != end && at->name == name ? at : nullptr;
}

void append_char(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    out += encode_lossy(std::u32string_view(&c, 1), local_code_page());
}

// Reads a reference that starts with "&" at `at`; its length, and its characters in `chars`, or
// 0 when the text there is no complete, valid reference.
std::size_t read_reference(std::string_view text, std::size_t at, std::u32string& chars) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const std::size_t digits_from = i;
        std::uint32_t value = 0;
        for (; i < text.size(); ++i) {
            const int digit =
                hex ? hex_value(text[i]) : (is_ascii_digit(text[i]) ? text[i] - '0' : -1);
            if (digit < 0) break;
            // Saturates above the last code point, so that no length of digits overflows.
            value = std::min<std::uint32_t>(
                value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (i == digits_from || i >= text.size() || text[i] != ';') return 0;
        if (value == 0 || value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
        if (value >= 0x80 && value <= 0x9F && windows_1252_high[value - 0x80] != 0) {
            value = windows_1252_high[value - 0x80];
        }
        chars.assign(1, static_cast<char32_t>(value));
        return i + 1 - at;
    }
    const std::size_t name_from = i;
    if (i >= text.size() || !is_ascii_letter(text[i])) return 0;
    while (i < text.size() && i - name_from <= longest_name &&
           (is_ascii_letter(text[i]) || is_ascii_digit(text[i]))) {
        ++i;
    }
    if (i >= text.size() || text[i] != ';') return 0;
    const NamedReference* entry = find_name(text.substr(name_from, i - name_from));
    if (entry == nullptr) return 0;
    chars.assign(1, entry->first);
    if (entry->second != 0) chars += entry->second;
    return i + 1 - at;
}

}  // namespace

std::string decode_html_entities(std::string_view gbk) {
    if (gbk.find('&') == std::string_view::npos) return std::string(gbk);
    std::string out;
    out.reserve(gbk.size());
    std::u32string chars;
    for (std::size_t i = 0; i < gbk.size();) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (byte >= 0x80) {
            // A double-byte character goes over whole: an ASCII letter can be its second byte.
            // A byte that cannot follow a lead byte ("&" among them) is left to be read alone.
            const bool pair = i + 1 < gbk.size() && can_follow_lead(gbk[i + 1]);
            const std::size_t width = pair ? 2 : 1;
            out.append(gbk.substr(i, width));
            i += width;
            continue;
        }
        const std::size_t length = byte == '&' ? read_reference(gbk, i, chars) : 0;
        if (length == 0) {
            out += gbk[i++];
            continue;
        }
        for (const char32_t c : chars) append_char(out, c);
        i += length;
    }
    return out;
}

}  // namespace platform::text
