#include "platform/regex/subject_map.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/text/gbk_chars.h"

namespace platform::regex {

namespace {

struct Step {
    char32_t code_point;
    std::size_t gbk_length;
};

// The code point that stands for the character at `i` (not ASCII) and its byte length.
Step step_at(std::string_view gbk, std::size_t i) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    const auto decoded = platform::text::decode_char_at(gbk, i);
    const char32_t cp = decoded.code_point;
    if (decoded.valid && !(cp >= 0xD800 && cp <= 0xDFFF)) return {cp, decoded.length};
    if (decoded.length == 1) return {static_cast<char32_t>(0xF0000 + b), 1};
    return {0x100000 + (char32_t{b} << 8 | static_cast<unsigned char>(gbk[i + 1])), 2};
}

std::size_t utf8_length(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

void put_utf8(char* out, char32_t cp) {
    switch (utf8_length(cp)) {
        case 1: out[0] = static_cast<char>(cp); return;
        case 2:
            out[0] = static_cast<char>(0xC0 | (cp >> 6));
            out[1] = static_cast<char>(0x80 | (cp & 0x3F));
            return;
        case 3:
            out[0] = static_cast<char>(0xE0 | (cp >> 12));
            out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (cp & 0x3F));
            return;
        default:
            out[0] = static_cast<char>(0xF0 | (cp >> 18));
            out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool gbk_to_engine_utf8(std::string_view gbk, Utf8Text& out) {
    if (gbk.size() >= std::numeric_limits<std::uint32_t>::max() / 2) return false;
    // No character grows to more than twice its bytes (a two-byte code takes at most four),
    // except a lone lead byte at the very end, which takes four.
    out.bytes = std::make_unique_for_overwrite<char[]>(gbk.size() * 2 + 4);
    char* utf8 = out.bytes.get();
    std::size_t u = 0;
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            utf8[u++] = static_cast<char>(b);
            ++i;
            continue;
        }
        const Step step = step_at(gbk, i);
        put_utf8(utf8 + u, step.code_point);
        u += utf8_length(step.code_point);
        i += step.gbk_length;
    }
    out.size = u;
    return true;
}

void engine_to_gbk_offsets(std::string_view gbk, std::vector<std::uint32_t>& offsets,
                           std::uint32_t unset) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // UTF-8 offset, slot
    order.reserve(offsets.size());
    for (std::size_t slot = 0; slot < offsets.size(); ++slot) {
        if (offsets[slot] != unset) order.emplace_back(offsets[slot], static_cast<std::uint32_t>(slot));
    }
    std::sort(order.begin(), order.end());

    std::size_t g = 0;       // GBK offset of the character at UTF-8 offset u
    std::size_t u = 0;
    std::size_t g_prev = 0;  // where the character before started, for an offset inside one
    for (const auto& [target, slot] : order) {
        while (u < target && g < gbk.size()) {
            g_prev = g;
            const auto b = static_cast<unsigned char>(gbk[g]);
            if (b < 0x80) {
                ++g;
                ++u;
                continue;
            }
            const Step step = step_at(gbk, g);
            g += step.gbk_length;
            u += utf8_length(step.code_point);
        }
        offsets[slot] = static_cast<std::uint32_t>(u > target ? g_prev : g);
    }
}

}  // namespace platform::regex
