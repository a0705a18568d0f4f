#include "platform/text/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

// What a reference stands for, in the local code page: at most two characters of four bytes.
struct Decoded {
    char bytes[8];
    std::size_t size = 0;

    void add(char32_t c) {
        char encoded[4];
        const std::size_t n = encode_local_char(c, encoded);
        std::copy(encoded, encoded + n, bytes + size);
        size += n;
    }
};

// Every name with its characters already in the local code page, in an open-addressing table
// built once: a lookup costs one short hash and about one comparison, so pages full of "&nbsp;"
// and "&ldquo;" cost about what pages without them cost.
class EncodedNames {
  public:
    EncodedNames() : slots_(mask + 1) {
        static_assert(std::size(named_references) * 3 / 2 <= mask + 1, "room to probe");
        for (const NamedReference& entry : named_references) {
            std::size_t i = hash(entry.name) & mask;
            while (!slots_[i].name.empty()) i = (i + 1) & mask;
            slots_[i].name = entry.name;
            slots_[i].decoded.add(entry.first);
            if (entry.second != 0) slots_[i].decoded.add(entry.second);
        }
    }

    // Hashes a name one character at a time, so that reading a name hashes it as well.
    static constexpr std::uint32_t empty_hash = 2166136261u;  // FNV-1a
    static std::uint32_t hash_step(std::uint32_t hash, char c) {
        return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }

    // What a name of that hash stands for; nullptr for a name HTML does not have.
    const Decoded* find(std::string_view name, std::uint32_t name_hash) const {
        for (std::size_t i = name_hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.name.empty()) return nullptr;
            if (slot.name.size() == name.size() &&
                std::equal(name.begin(), name.end(), slot.name.begin())) {
                return &slot.decoded;
            }
        }
    }

  private:
    struct Slot {
        std::string_view name;
        Decoded decoded;
    };
    static constexpr std::size_t mask = 4095;

    static std::uint32_t hash(std::string_view name) {
        std::uint32_t h = empty_hash;
        for (const char c : name) h = hash_step(h, c);
        return h;
    }

    std::vector<Slot> slots_;
};

const EncodedNames& encoded_names() {
    static const EncodedNames names;
    return names;
}

// Reads a reference that starts with "&" at `at`: its length and what it stands for, or 0 when
// the text there is no complete, valid reference.
std::size_t read_reference(std::string_view text, std::size_t at, Decoded& decoded) {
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
        decoded.size = 0;
        decoded.add(static_cast<char32_t>(value));
        return i + 1 - at;
    }
    const std::size_t name_from = i;
    if (i >= text.size() || !is_ascii_letter(text[i])) return 0;
    std::uint32_t name_hash = EncodedNames::empty_hash;
    while (i < text.size() && i - name_from <= longest_name &&
           (is_ascii_letter(text[i]) || is_ascii_digit(text[i]))) {
        name_hash = EncodedNames::hash_step(name_hash, text[i]);
        ++i;
    }
    if (i >= text.size() || text[i] != ';') return 0;
    const Decoded* named = encoded_names().find(text.substr(name_from, i - name_from), name_hash);
    if (named == nullptr) return 0;
    decoded = *named;
    return i + 1 - at;
}

// The decoded text, written straight into its buffer; the few references that stand for more
// bytes than they take ("&acE;" gives eight) make room as they come.
class Output {
  public:
    explicit Output(std::size_t room) : text_(room, '\0') {}

    void write(const char* bytes, std::size_t count) {
        if (count > text_.size() - written_) {
            text_.resize(std::max(text_.size() * 2, written_ + count));
        }
        std::memcpy(text_.data() + written_, bytes, count);
        written_ += count;
    }
    std::string take() && {
        text_.resize(written_);
        return std::move(text_);
    }

  private:
    std::string text_;
    std::size_t written_ = 0;
};

}  // namespace

std::string decode_html_entities(std::string_view gbk, bool no_break_space_as_space) {
    static const std::string no_break_space = utf8_to_gbk("\u00A0");
    std::size_t amp = gbk.find('&');
    if (amp == std::string_view::npos) return std::string(gbk);
    Output out(gbk.size());
    out.write(gbk.data(), amp);
    Decoded decoded;
    // No double-byte character has "&" for its second byte (none below 0x30), so every "&"
    // starts a reference or stands for itself, and the text between goes over in one piece.
    while (amp != std::string_view::npos) {
        std::size_t from = amp + 1;
        const std::size_t length = read_reference(gbk, amp, decoded);
        if (length == 0) {
            out.write("&", 1);
        } else {
            if (no_break_space_as_space &&
                std::string_view(decoded.bytes, decoded.size) == no_break_space) {
                out.write(" ", 1);
            } else {
                out.write(decoded.bytes, decoded.size);
            }
            from = amp + length;
        }
        amp = gbk.find('&', from);
        const std::size_t to = amp == std::string_view::npos ? gbk.size() : amp;
        out.write(gbk.data() + from, to - from);
    }
    return std::move(out).take();
}

}  // namespace platform::text
