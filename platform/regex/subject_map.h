#pragma once
// GBK text as UTF-8 for the engine, with the way back for every offset.
//
// Each character of the text model becomes one code point. Bytes that are no GBK character
// become private-use code points (a lead byte with its trail byte: U+108000 to U+10FFFF; a lone
// lead byte at the end: U+F0080 to U+F00FF), so nothing is lost and texts are cut from the
// original bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::regex {

struct MappedText {
    std::string utf8;
    // For every UTF-8 offset (and the end), the GBK offset of the character it belongs to.
    std::vector<std::uint32_t> gbk_offset;
};

// Fails (returns false) only for texts of 4 GiB or more.
bool map_gbk_to_utf8(std::string_view gbk, MappedText& out);

}  // namespace platform::regex
