#include "platform/regex/subject_map.h"

#include <limits>

#include "platform/text/gbk_chars.h"

namespace platform::regex {

namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

bool map_gbk_to_utf8(std::string_view gbk, MappedText& out) {
    out.utf8.clear();
    out.gbk_offset.clear();
    if (gbk.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
    out.utf8.reserve(gbk.size() + gbk.size() / 2);
    out.gbk_offset.reserve(gbk.size() + gbk.size() / 2 + 1);

    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.utf8 += static_cast<char>(b);
            out.gbk_offset.push_back(static_cast<std::uint32_t>(i));
            ++i;
            continue;
        }
        const auto decoded = platform::text::decode_char_at(gbk, i);
        char32_t cp = decoded.code_point;
        if (!decoded.valid || is_surrogate(cp)) {
            cp = decoded.length == 1
                     ? 0xF0000 + b
                     : 0x100000 + (char32_t{b} << 8 | static_cast<unsigned char>(gbk[i + 1]));
        }
        const std::size_t before = out.utf8.size();
        append_utf8(out.utf8, cp);
        out.gbk_offset.insert(out.gbk_offset.end(), out.utf8.size() - before,
                              static_cast<std::uint32_t>(i));
        i += decoded.length;
    }
    out.gbk_offset.push_back(static_cast<std::uint32_t>(gbk.size()));
    return true;
}

}  // namespace platform::regex
